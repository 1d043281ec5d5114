#pragma once
// What makes a file the one a window last read or wrote: the same file (device and inode) reached
// from the same folder, the same size and the same modification and change times. Another
// program's change shows in one of them; the change time cannot be set back, so a rewrite that
// puts the modification time back shows too. Where the times cannot tell (the file changed
// within one tick of the file system's clock before it was known, as with whole-second
// timestamps), a digest of the content is kept and compared.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct stat;

namespace kv {

struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;  // -1: not known (no file was read or written)
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  quint64 folderDevice = 0;
  quint64 folderInode = 0;
  QByteArray digest;  // of the content, where the times cannot tell

  bool known() const { return size >= 0; }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file open as file (an O_PATH descriptor is enough) in folder, now; not known when either
// cannot be looked at.
FileIdentity IdentityOfFile(int folder, int file);
// The file the path leads to now (platform/ReachedFile.h); not known when there is none.
FileIdentity IdentityOfPath(const QString& path);
// Whether the file open as file in folder is still the one known, unchanged.
bool StillKnown(const FileIdentity& known, int folder, int file);

}  // namespace kv
