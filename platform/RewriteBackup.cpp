/*
 * Copies a file's content into a backup before the file is rewritten and puts it back on demand.
 * The constructor tries the file's own folder first and a private folder of this user second.
 * FindRewriteBackup, run later and knowing only the path, works out the same names in the same
 * order, so both sides must change together.
 */
#include "platform/RewriteBackup.h"

#include <QCryptographicHash>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/FileName.h"
#include "platform/NewFile.h"

namespace kv {

namespace {

const QByteArray kBackupSuffix = QByteArrayLiteral(".kvbackup");

// When a backup file cannot be opened or placed, these errors end the attempt with EWriteError,
// and others lead to the next folder.
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

// The whole content of from into to from its start (to keeps any longer tail: truncate after).
// A clone shares the blocks and needs no room; a copy where the file systems cannot clone.
bool CopyContent(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  loff_t in = 0, out = 0;
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, size_t(1) << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the call does not work for this pair of files, so the loop below
    // copies instead, but only when nothing was copied yet. Others, such as EBADF for a file not
    // open for reading, go to the caller in errno.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (in != 0) return false;
    break;
  }
  QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer.data(), size_t(buffer.size()), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.constData() + done, size_t(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

// to holds from's content, durably.
bool PutBack(int from, int to) {
  struct stat status {};
  // The copy comes before the cut: 10 old bytes over 25 new ones leave bytes 10 to 24, which
  // ftruncate removes.
  return ::fstat(from, &status) == 0 && CopyContent(from, to) && ::ftruncate(to, status.st_size) == 0 &&
         ::fsync(to) == 0;
}

// Resolves only the folder and appends the name; the result must equal the realpath that
// FindRewriteBackup hashes, or the backup is not found.
QByteArray Canonical(const QByteArray& folderPath, const QByteArray& name) {
  char resolved[PATH_MAX];
  if (!::realpath(folderPath.constData(), resolved)) return folderPath + '/' + name;
  const QByteArray folder(resolved);
  return (folder.endsWith('/') ? folder : folder + '/') + name;
}

// Cut so that the name fits the usual limit of 255 bytes: 1 + 200 + 9 is at most 210.
QByteArray BesideName(const QByteArray& name) { return '.' + name.left(200) + kBackupSuffix; }

// Always 49 characters, 40 hex digits and the suffix, however long the path.
QByteArray OwnName(const QByteArray& canonicalPath) {
  return QCryptographicHash::hash(canonicalPath, QCryptographicHash::Sha1).toHex() + kBackupSuffix;
}

// A folder of this user's only, made where missing.
FileDescriptor PrivateFolder(const QByteArray& path) {
  // For "/a/b/c" this makes "/a", "/a/b" and "/a/b/c"; starting at 1 skips the root.
  for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return FileDescriptor();
    if (slash < 0) break;
  }
  FileDescriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  // Checked on the open descriptor, so the folder checked is the folder used. Mode 0700 passes,
  // 0755 does not.
  if (!folder.valid() || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0)
    return FileDescriptor();
  return folder;
}

QByteArray OwnFolderPath() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    return QByteArray(state) + "/kelvora/backups";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return QByteArray(home) + "/.local/state/kelvora/backups";
  return {};
}

FileDescriptor OwnFolder() {
  if (const QByteArray path = OwnFolderPath(); !path.isEmpty()) {
    FileDescriptor folder = PrivateFolder(path);
    if (folder.valid()) return folder;
  }
  return PrivateFolder("/var/tmp/kelvora-backups-" + QByteArray::number(::geteuid()));
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray FolderPathOf(int folder) {
  char resolved[PATH_MAX];
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
  const ssize_t got = ::readlink(self.constData(), resolved, sizeof resolved);
  return got > 0 ? QByteArray(resolved, got) : QByteArray();
}

// A backup this user made, open for reading.
FileDescriptor OpenBackup(const QByteArray& path) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open before S_ISREG refuses it.
  FileDescriptor backup(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!backup.valid() || ::fstat(backup.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid())
    return FileDescriptor();
  return backup;
}

}  // namespace

RewriteBackup::RewriteBackup(const QString& path, int folder, const QByteArray& name, int file, bool unnamed) {
  const auto make = [&](int in, const QByteArray& backupName) {
    auto copy = std::make_unique<NewFile>(in, backupName);
    if (!copy->open(unnamed)) {
      if (NoRoom(errno)) throw EWriteError();
      return false;
    }
    // The mode is narrowed before the content goes in, so that other users cannot read it
    // meanwhile.
    if (::fchmod(copy->fd(), 0600) != 0 || !CopyContent(file, copy->fd()) || ::fsync(copy->fd()) != 0) {
      if (errno == EBADF) throw EFCreateError(path);  // the file cannot be read
      throw EWriteError();
    }
    if (!copy->place(backupName, true)) {
      if (NoRoom(errno)) throw EWriteError();
      return false;
    }
    // The name itself is durable only after this, and the caller overwrites the file once the
    // constructor has returned.
    if (!SyncFolder(in)) throw EWriteError();
    copy_ = std::move(copy);
    name_ = backupName;
    return true;
  };
  folder_.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (make(folder_.get(), BesideName(name))) return;
  folder_ = OwnFolder();
  // From folder, the caller's, since folder_ now stands for the folder of backups.
  const QByteArray canonical = Canonical(FolderPathOf(folder), name);
  if (!folder_.valid() || !make(folder_.get(), OwnName(canonical))) throw EFCreateError(path);
}

RewriteBackup::~RewriteBackup() = default;

bool RewriteBackup::restore(int file) {
  if (!PutBack(copy_->fd(), file)) return false;
  remove();
  return true;
}

void RewriteBackup::remove() {
  ::unlinkat(folder_.get(), name_.constData(), 0);
  // Without this a crash could bring the name back, and FindRewriteBackup would offer outdated
  // content.
  SyncFolder(folder_.get());
}

std::optional<QString> FindRewriteBackup(const QString& path) {
  char resolved[PATH_MAX];
  // Links are followed, since the backup is named after the real file; a path that cannot be
  // resolved gives none.
  if (!::realpath(EncodeFileName(path).constData(), resolved)) return std::nullopt;
  const QByteArray target(resolved);
  const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
  const QByteArray beside = FolderOf(target) + '/' + BesideName(name);
  if (OpenBackup(beside).valid()) return DecodeFileName(beside);
  const QByteArray own = OwnFolderPath();
  for (const QByteArray& folder : {own, "/var/tmp/kelvora-backups-" + QByteArray::number(::geteuid())}) {
    if (folder.isEmpty()) continue;
    const QByteArray candidate = folder + '/' + OwnName(target);
    if (OpenBackup(candidate).valid()) return DecodeFileName(candidate);
  }
  return std::nullopt;
}

void RestoreRewriteBackup(const QString& path, const QString& backup) {
  const QByteArray backupName = EncodeFileName(backup);
  const FileDescriptor from = OpenBackup(backupName);
  const FileDescriptor to(::open(EncodeFileName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!from.valid() || !to.valid() || ::fstat(to.get(), &status) != 0 || !S_ISREG(status.st_mode))
    throw EFCreateError(path);
  // A failure throws before the unlink below, so the backup stays for another try.
  if (!PutBack(from.get(), to.get())) throw EWriteError();
  ::unlink(backupName.constData());
  const FileDescriptor folder(::open(FolderOf(backupName).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) SyncFolder(folder.get());
}

}  // namespace kv
