#pragma once
// What makes a file the one a window last read or wrote: the same file (device and inode), the
// same size and the same modification time. Another program's change shows in one of them.
#include <QString>
#include <QtGlobal>

struct stat;

namespace kv {

struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;  // -1: not known (no file was read or written)
  qint64 modifiedNs = 0;

  bool known() const { return size >= 0; }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& status);
// The file the path names now, through symbolic links; not known when there is none.
FileIdentity IdentityOfPath(const QString& path);

}  // namespace kv
