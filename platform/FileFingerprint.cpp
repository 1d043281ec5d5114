/*
 * Turns a path into a file identity, with or without a digest of the content. The full form opens
 * the file once and takes both the hash and the status from that descriptor, so a rename at the
 * path meanwhile cannot mix two files. On failure the caller gets an identity with only the path
 * filled in.
 */
#include "platform/FileFingerprint.h"

#include <QCryptographicHash>
#include "platform/FileName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kv {
namespace {
journal::FileIdentity FromStat(const QString& path, const struct stat& st) {
  journal::FileIdentity file;
  file.path = path;
  file.size = st.st_size;
  file.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return file;
}
}  // namespace

QByteArray DigestOfDescriptor(int fd) {
  QCryptographicHash hash(QCryptographicHash::Blake2b_256);
  std::vector<char> buffer(1 << 20);
  for (off_t at = 0;;) {
    // pread leaves the descriptor's own offset alone, so hashing starts at byte 0 wherever the
    // caller had read to.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer.data(), n));
    at += n;
  }
  // An empty file still gives a 32-byte digest, so an empty result can only mean a failed read.
  return hash.result();
}

journal::FileIdentity StatFile(const QString& path) {
  struct stat st;
  if (::stat(EncodeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    journal::FileIdentity none;
    none.path = path;
    return none;
  }
  return FromStat(path, st);
}

journal::FileIdentity IdentifyFile(const QString& path) {
  journal::FileIdentity none;
  none.path = path;
  const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO never blocks it
  if (fd < 0) return none;
  struct stat before;
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return none;
  }
  const QByteArray digest = DigestOfDescriptor(fd);
  if (digest.isEmpty()) {
    ::close(fd);
    return none;
  }
  struct stat after;
  // A size or time that moved during the read means the digest may mix old and new bytes.
  const bool same = ::fstat(fd, &after) == 0 && after.st_size == before.st_size &&
                    after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
  ::close(fd);
  if (!same) return none;
  journal::FileIdentity file = FromStat(path, after);
  file.digest = digest;
  return file;
}

}  // namespace kv
