/*
 * Copies a file's content aside before the file is rewritten in place, and after a broken save
 * finds that copy and puts it back. The backup's name is the only record: its prefix ties it to
 * the file's name or path and inode, and its mark holds the old size, the new size and the new
 * content's digest. Writing and searching build these names with the same helpers and must stay in
 * step. A search drops a backup that is no longer needed; otherwise it returns a path, which
 * RestoreRewriteBackup checks against a search of its own.
 */
#include "platform/RewriteBackup.h"

#include <QCryptographicHash>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/FileFingerprint.h"
#include "platform/FileName.h"
#include "platform/NewFile.h"
#include "platform/ReachedFile.h"
#include "platform/TextFile.h"

namespace kv {

namespace {

const QByteArray kBackupSuffix = QByteArrayLiteral(".kvbackup");

// These errors mean that storage failed, not that the folder is unsuitable, so the constructor
// throws on them instead of trying its other folder.
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

bool Injected(const char* call) {
  if (const int error = InjectedFailure(call)) {
    errno = error;
    return true;
  }
  return false;
}

// from's content rewritten into to from its start, byte by byte: in place, so that where to
// already holds as many blocks no new room is needed.
bool Rewrite(int from, int to) {
  QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
  // Every read and write names its offset, so the descriptors' own positions neither matter nor
  // move.
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer.data(), size_t(buffer.size()), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      if (Injected("rewrite")) return false;
      const ssize_t put = ::pwrite(to, buffer.constData() + done, size_t(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      // A write of 0 bytes counts as failure, as repeating it might never end; a short one goes on
      // from at + done.
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

// The whole content of from into to from its start (to keeps any longer tail: truncate after).
// A clone shares the blocks and needs no room; a copy where the file systems cannot clone; a
// rewrite where neither is possible.
bool CopyContent(int from, int to) {
  if (!Injected("clone") && ::ioctl(to, FICLONE, from) == 0) return true;
  loff_t in = 0, out = 0;
  for (;;) {
    // The kernel advances in and out, and 0 means the end of from. Any error but EINTR leads to
    // Rewrite, which starts again at 0, so a copy broken off halfway does no harm.
    const ssize_t copied = Injected("copy") ? -1 : ::copy_file_range(from, &in, to, &out, size_t(1) << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    break;
  }
  return Rewrite(from, to);
}

// to holds from's content, durably.
bool PutBack(int from, int to) {
  struct stat status {};
  // CopyContent leaves a longer tail, so the cut follows it: 100 bytes put back into a file of 300
  // leave 100. The sync comes last, to cover both.
  return ::fstat(from, &status) == 0 && CopyContent(from, to) && ::ftruncate(to, status.st_size) == 0 &&
         ::fsync(to) == 0;
}

QByteArray Hex16(const QByteArray& bytes) { return bytes.toHex().left(16); }

// The file's whole name (or path) and inode, digested.
QByteArray Key(const QByteArray& name, quint64 inode) {
  // The zero byte, which no file name contains, keeps the parts apart: without it "a1" with inode
  // 2 and "a" with inode 12 would both digest "a12".
  return Hex16(QCryptographicHash::hash(name + '\0' + QByteArray::number(inode), QCryptographicHash::Sha256));
}

// Sizes 1200 and 1500 give "1200-1500-" and 16 hex digits. No part contains '-', so FindIn can
// split the mark there.
QByteArray Mark(qint64 oldSize, const RewriteContent& content) {
  return QByteArray::number(oldSize) + '-' + QByteArray::number(content.size) + '-' + Hex16(content.digest);
}

// The name is cut to 100 bytes to stay under the usual limit of 255: prefix 119, mark at most 56
// and suffix 9 make 184. Key digests the whole name, so files alike in their first 100 bytes still
// differ.
QByteArray BesidePrefix(const QByteArray& name, quint64 inode) { return '.' + name.left(100) + '.' + Key(name, inode) + '.'; }

// Files of many folders share the user's own folder, so the whole path is digested here.
QByteArray OwnPrefix(const QByteArray& canonicalPath, quint64 inode) { return Key(canonicalPath, inode) + '.'; }

// A folder of this user's only, made where missing.
FileDescriptor PrivateFolder(const QByteArray& path) {
  for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return FileDescriptor();
    if (slash < 0) break;
  }
  // mkdir accepts a folder that already exists, and in /var/tmp anyone could have made it. So
  // owner and mode are checked, on the descriptor that is then used.
  FileDescriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!folder.valid() || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0)
    return FileDescriptor();
  return folder;
}

QList<QByteArray> OwnFolderPaths() {
  QList<QByteArray> paths;
  // A relative value is ignored, so a relative XDG_STATE_HOME falls through to HOME. The /var/tmp
  // folder is always last; OwnFolder takes the first that works, while Locate searches them all.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    paths << QByteArray(state) + "/kelvora/backups";
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    paths << QByteArray(home) + "/.local/state/kelvora/backups";
  paths << "/var/tmp/kelvora-backups-" + QByteArray::number(::geteuid());
  return paths;
}

FileDescriptor OwnFolder() {
  for (const QByteArray& path : OwnFolderPaths()) {
    FileDescriptor folder = PrivateFolder(path);
    if (folder.valid()) return folder;
  }
  return FileDescriptor();
}

QByteArray PathOf(int fd) {
  char resolved[PATH_MAX];
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const ssize_t got = ::readlink(self.constData(), resolved, sizeof resolved);
  return got > 0 ? QByteArray(resolved, got) : QByteArray();
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
  return (folder.endsWith('/') ? folder : folder + '/') + name;
}

// A backup found for a file: where it is, open for reading, and what its mark says.
struct Found {
  FileDescriptor folder;
  QByteArray name;
  FileDescriptor backup;
  qint64 oldSize = -1;
  qint64 newSize = -1;
  QByteArray newDigest;
};

// The backup this user made in folder whose name starts with prefix, checked: a regular file
// of one link, of this user, as long as the old content its mark names.
bool FindIn(int folder, const QByteArray& prefix, Found* found) {
  // Opened anew, because a folder held with O_PATH cannot be listed. After fdopendir succeeds,
  // closedir closes this descriptor too.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return false;
  }
  bool ok = false;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith(prefix) || !name.endsWith(kBackupSuffix)) continue;
    const QList<QByteArray> mark = name.mid(prefix.size(), name.size() - prefix.size() - kBackupSuffix.size()).split('-');
    if (mark.size() != 3) continue;
    // O_NONBLOCK keeps the open from waiting on a pipe of this name; the check for a regular file
    // then rejects it.
    FileDescriptor backup(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!backup.valid() || ::fstat(backup.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_nlink != 1 || QByteArray::number(qint64(status.st_size)) != mark[0])
      continue;
    // A duplicate, so that found stays usable after the caller closes its folder.
    found->folder.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    found->name = name;
    found->backup = std::move(backup);
    found->oldSize = mark[0].toLongLong();
    found->newSize = mark[1].toLongLong();
    found->newDigest = mark[2];
    ok = true;
    break;
  }
  ::closedir(dir);
  return ok;
}

// The file at path (never through a link that leads nowhere) and the backup of it, if any.
bool Locate(const QString& path, ReachedFile* file, struct stat* status, Found* found) {
  if (!Reach(EncodeFileName(path), file) || !file->entry.valid() || file->dangling) return false;
  if (::fstat(file->entry.get(), status) != 0 || !S_ISREG(status->st_mode)) return false;
  if (FindIn(file->folder.get(), BesidePrefix(file->name, status->st_ino), found)) return true;
  // Must be built as the constructor builds it, or the keys differ. Taken from the open folder, it
  // is the same whichever links led there.
  const QByteArray canonical = Joined(PathOf(file->folder.get()), file->name);
  for (const QByteArray& own : OwnFolderPaths()) {
    const FileDescriptor folder(::open(own.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && FindIn(folder.get(), OwnPrefix(canonical, status->st_ino), found)) return true;
  }
  return false;
}

// The file open for writing: the very inode reached.
FileDescriptor OpenReached(const ReachedFile& file, const struct stat& status) {
  // An O_PATH descriptor cannot be written through; opening its /proc entry opens the same inode,
  // even if the name now holds another file. Write access alone is enough for PutBack, so it is
  // tried second.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.entry.get());
  FileDescriptor opened(::open(self.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.valid()) opened.reset(::open(self.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat now {};
  if (!opened.valid() || ::fstat(opened.get(), &now) != 0 || now.st_dev != status.st_dev || now.st_ino != status.st_ino)
    return FileDescriptor();
  return opened;
}

void RemoveFound(const Found& found) {
  // The name is removed only while it still holds the inode that was opened, so another file put
  // there meanwhile stays.
  struct stat named {}, opened {};
  if (::fstatat(found.folder.get(), found.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstat(found.backup.get(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlinkat(found.folder.get(), found.name.constData(), 0);
  SyncFolder(found.folder.get());
}

QString ShownPath(const Found& found) { return DecodeFileName(Joined(PathOf(found.folder.get()), found.name)); }

}  // namespace

RewriteBackup::RewriteBackup(const QString& path, int folder, const QByteArray& name, int file,
                             const RewriteContent& content, bool unnamed) {
  struct stat status {};
  if (::fstat(file, &status) != 0) throw EFCreateError(path);
  const QByteArray mark = Mark(status.st_size, content) + kBackupSuffix;
  // Returns false when this folder cannot take the backup, which leaves the next one to try;
  // throws when room runs out or the copying itself fails.
  const auto make = [&](int in, const QByteArray& backupName) {
    auto copy = std::make_unique<NewFile>(in, backupName);
    if (!copy->open(unnamed)) {
      if (NoRoom(errno)) throw EWriteError();
      return false;
    }
    if (::fchmod(copy->fd(), 0600) != 0 || !CopyContent(file, copy->fd()) || ::fsync(copy->fd()) != 0) {
      if (errno == EBADF) throw EFCreateError(path);  // the file cannot be read
      throw EWriteError();
    }
    if (!copy->place(backupName, true)) {
      if (NoRoom(errno)) throw EWriteError();
      return false;
    }
    // The content was synced before it was placed; syncing the folder makes its name durable too,
    // before the constructor returns and the file may be overwritten.
    if (!SyncFolder(in)) throw EWriteError();
    copy_ = std::move(copy);
    name_ = backupName;
    return true;
  };
  folder_.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (make(folder_.get(), BesidePrefix(name, status.st_ino) + mark)) return;
  folder_ = OwnFolder();
  // From the caller's folder, not folder_, which by now is the user's own: the key must name where
  // the file lies.
  const QByteArray canonical = Joined(PathOf(folder), name);
  if (!folder_.valid() || !make(folder_.get(), OwnPrefix(canonical, status.st_ino) + mark)) throw EFCreateError(path);
}

RewriteBackup::~RewriteBackup() = default;

bool RewriteBackup::restore(int file) {
  // On failure the backup stays, so the old content is not lost.
  if (!PutBack(copy_->fd(), file)) return false;
  remove();
  return true;
}

void RewriteBackup::remove() {
  ::unlinkat(folder_.get(), name_.constData(), 0);
  SyncFolder(folder_.get());
}

QString RewriteBackup::shownName() const { return DecodeFileName(Joined(PathOf(folder_.get()), name_)); }

std::optional<QString> FindRewriteBackup(const QString& path) {
  ReachedFile file;
  struct stat status {};
  Found found;
  if (!Locate(path, &file, &status, &found)) return std::nullopt;
  // Whole new: the save was killed after its last write. Whole old: before its first.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.entry.get());
  const FileDescriptor readable(::open(self.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (readable.valid()) {
    // With a mark of 1200 and 1500, a file of 1500 bytes with the marked digest is whole new, and
    // one of 1200 bytes that equals the backup is whole old. The mark has no old digest, so the
    // backup itself is digested.
    const QByteArray digest = DigestOfDescriptor(readable.get());
    const bool wholeNew = status.st_size == found.newSize && Hex16(digest) == found.newDigest;
    const bool wholeOld = status.st_size == found.oldSize && digest == DigestOfDescriptor(found.backup.get());
    // Two failed digests would both be empty and compare equal, so an empty one never lets the
    // backup be removed. A file that cannot be read keeps its backup and has it reported.
    if (!digest.isEmpty() && (wholeNew || wholeOld)) {
      RemoveFound(found);
      return std::nullopt;
    }
  }
  return ShownPath(found);
}

void RestoreRewriteBackup(const QString& path, const QString& backup) {
  ReachedFile file;
  struct stat status {};
  Found found;
  // Searched again, as things may have changed since the backup was shown; a different one is not
  // put back in its place.
  if (!Locate(path, &file, &status, &found) || ShownPath(found) != backup) throw EFCreateError(path);
  const FileDescriptor to = OpenReached(file, status);
  if (!to.valid()) throw EFCreateError(path);
  // A failure here may leave the file half restored, but the backup is removed only after success,
  // so another attempt is possible.
  if (!PutBack(found.backup.get(), to.get())) throw EWriteError();
  RemoveFound(found);
}

}  // namespace kv
