/*
 * Turns a stat result into the identity by which a file is recognised later. A path that cannot be
 * looked at gives the default identity, whose size of -1 means not known.
 */
#include "platform/FileIdentity.h"

#include "platform/FileName.h"

#include <sys/stat.h>

namespace kv {

FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.device = quint64(status.st_dev);
  identity.inode = quint64(status.st_ino);
  identity.size = qint64(status.st_size);
  identity.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return identity;
}

FileIdentity IdentityOfPath(const QString& path) {
  struct stat status {};
  if (::stat(EncodeFileName(path).constData(), &status) != 0) return {};
  return IdentityOf(status);
}

}  // namespace kv
