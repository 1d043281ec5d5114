#include "platform/TextFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/falloc.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TextEncoding.h"
#include "core/Errors.h"

namespace kv {


namespace {

QByteArray EncodedName(const QString& path) { return QFile::encodeName(path); }

// A file-size limit must end in a write error, not in the default action of SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &saved_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting whether the kernel accepted everything written.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

const TextFileWriteHooks* g_hooks = nullptr;

bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(size, qsizetype(1) << 30)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The new content from the start of fd, then fsync.
bool WriteContent(int fd, const QByteArray& bytes) {
  qsizetype first = bytes.size();
  if (g_hooks && g_hooks->partWritten) first /= 2;
  if (!WriteAll(fd, bytes.constData(), first)) return false;
  if (g_hooks && g_hooks->partWritten) g_hooks->partWritten();
  return WriteAll(fd, bytes.constData() + first, bytes.size() - first) && ::fsync(fd) == 0;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Follows symbolic links as opening the file would, also to a target that does not exist yet.
// A link in a sticky world-writable folder is followed only when it belongs to the user or to
// the folder's owner (the kernel's protected-symlinks rule), so that nobody can plant a link
// there that makes the user's save overwrite one of the user's other files.
bool FollowLinks(QByteArray* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(path->constData(), &link) != 0) return errno == ENOENT;
    if (!S_ISLNK(link.st_mode)) return true;
    const QByteArray folder = FolderOf(*path);
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0) return false;
    if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
      return false;
    QByteArray target(qsizetype(std::max<off_t>(link.st_size, 0)) + 256, Qt::Uninitialized);
    const ssize_t got = ::readlink(path->constData(), target.data(), size_t(target.size()));
    if (got <= 0 || got == target.size()) return false;
    target.truncate(got);
    *path = target.startsWith('/') ? target : folder + '/' + target;
  }
  return false;
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// The temporary name "." + base + "." + pid + "." + random + ".tmp" of a save in progress.
QByteArray TemporaryName(const QByteArray& folder, const QByteArray& base) {
  return folder + "/." + base + '.' + QByteArray::number(::getpid()) + '.' +
         QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
}

// Removes the temporary files of saves of this file that a process which no longer runs left.
void RemoveLeftovers(const QByteArray& folder, const QByteArray& base) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return;
  const QByteArray prefix = '.' + base + '.';
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith(prefix) || !name.endsWith(".tmp")) continue;
    const QList<QByteArray> parts = name.mid(prefix.size(), name.size() - prefix.size() - 4).split('.');
    if (parts.size() != 2 || parts[1].isEmpty()) continue;
    bool isNumber = false;
    const qlonglong pid = parts[0].toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || ProcessAlive(pid_t(pid))) continue;
    const QByteArray leftover = folder + '/' + name;
    struct stat status {};
    if (::lstat(leftover.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
      ::unlink(leftover.constData());
  }
  ::closedir(dir);
}

// The new content's file, in the target's folder so that it can take the target's place.
// Unnamed (O_TMPFILE) where the file system allows: a save killed part-way leaves nothing.
class NewFile {
 public:
  explicit NewFile(const QByteArray& target) : target_(target), folder_(FolderOf(target)), base_(NameOf(target).left(200)) {}
  ~NewFile() {
    if (!tempName_.isEmpty()) ::unlink(tempName_.constData());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // False with errno set when no file can be made in the folder.
  bool open() {
    if (!g_hooks || !g_hooks->withoutUnnamedFiles) {
      fd_.reset(::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
      if (fd_.get() >= 0) return true;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    RemoveLeftovers(folder_, base_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QByteArray name = TemporaryName(folder_, base_);
      fd_.reset(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd_.get() >= 0) {
        tempName_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int fd() const { return fd_.get(); }

  // Gives the written file the target's name: a new file is linked there at once, an existing
  // one replaced by a rename.
  bool place(bool replace) {
    if (tempName_.isEmpty()) {
      if (!replace && Link(target_)) return SyncFolder();
      if (!replace && errno != EEXIST) return false;
      // Named for a moment only, between the link and the rename; a kill just then leaves the
      // name for the next save of this file to remove.
      RemoveLeftovers(folder_, base_);
      for (int attempt = 0; tempName_.isEmpty(); ++attempt) {
        const QByteArray name = TemporaryName(folder_, base_);
        if (Link(name)) tempName_ = name;
        else if (errno != EEXIST || attempt == 100) return false;
      }
    }
    if (::rename(tempName_.constData(), target_.constData()) != 0) return false;
    tempName_.clear();
    return SyncFolder();
  }

 private:
  // Makes the new name itself durable; the content already is.
  bool SyncFolder() const {
    FileDescriptor dir(::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
  }

  bool Link(const QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // Without /proc; needs CAP_DAC_READ_SEARCH.
    return ::linkat(fd_.get(), "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0;
  }

  QByteArray target_;
  QByteArray folder_;
  QByteArray base_;
  FileDescriptor fd_;
  QByteArray tempName_;
};

void CreateFile(const QString& path, const QByteArray& target, const QByteArray& bytes) {
  NewFile file(target);
  if (!file.open()) throw EFCreateError(path);
  if (!WriteContent(file.fd(), bytes)) throw EWriteError();
  if (!file.place(false)) throw EFCreateError(path);
}

// Gives the new file the extended attributes of the old one (ACLs are system.posix_acl_access).
bool CopyAttributes(const QByteArray& from, int to) {
  ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  QByteArray names(size, Qt::Uninitialized);
  size = ::llistxattr(from.constData(), names.data(), size_t(names.size()));
  if (size < 0) return false;
  names.truncate(size);
  for (const QByteArray& name : names.split('\0')) {
    if (name.isEmpty()) continue;
    const ssize_t length = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
    if (length < 0) return false;
    QByteArray value(length, Qt::Uninitialized);
    const ssize_t got = ::lgetxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
    if (got < 0) return false;
    if (::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0) return false;
  }
  return true;
}

// Replaces the file by a rename when the new file can be all that the old one was: the only
// link to it, in a folder the user may change, with its owner, mode and extended attributes.
// False, with nothing changed, when it cannot.
bool ReplaceKeepingWhatItWas(const QString& path, const QByteArray& target, const struct stat& old,
                             const QByteArray& bytes) {
  if (old.st_nlink != 1 || ::faccessat(AT_FDCWD, FolderOf(target).constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return false;
  NewFile file(target);
  if (!file.open()) {
    if (errno == EACCES || errno == EPERM) return false;
    throw EFCreateError(path);
  }
  // Ownership first: changing it clears set-id bits.
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(file.fd(), old.st_uid, old.st_gid);
  }
  struct stat made {};
  if (::fstat(file.fd(), &made) != 0 || made.st_uid != old.st_uid || made.st_gid != old.st_gid) return false;
  if (::fchmod(file.fd(), old.st_mode & 07777) != 0 || !CopyAttributes(target, file.fd())) return false;
  if (!WriteContent(file.fd(), bytes)) throw EWriteError();
  if (!file.place(true)) throw EFCreateError(path);
  return true;
}

// Rewrites the file itself, so it stays the file it is (inode, links, owner, attributes).
void WriteInPlace(const QString& path, const QByteArray& target, const struct stat& old, const QByteArray& bytes) {
  FileDescriptor fd(::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino)
    throw EFCreateError(path);
  // Every block first, so that a full disk or quota is met before any old byte is overwritten.
  if (bytes.size() > old.st_size && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, bytes.size()) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), old.st_size);  // frees what was reserved
    throw EWriteError();
  }
  if (!WriteContent(fd.get(), bytes) || ::ftruncate(fd.get(), bytes.size()) != 0 || ::fsync(fd.get()) != 0 ||
      !fd.close())
    throw EWriteError();
}

}  // namespace

void WriteTextFile(const QString& path, const QString& text, TextEncoding encoding) {
  QByteArray target = EncodedName(path);
  if (target.isEmpty() || !FollowLinks(&target)) throw EFCreateError(path);
  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(path);
  // Only a regular file is replaced, and only one the user may write to.
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0))
    throw EFCreateError(path);

  const QByteArray bytes = EncodeText(text, encoding);
  FileSizeSignalIgnored ignoreSignal;
  if (!exists) CreateFile(path, target, bytes);
  else if (!ReplaceKeepingWhatItWas(path, target, old, bytes)) WriteInPlace(path, target, old, bytes);
}

void SetTextFileWriteHooks(const TextFileWriteHooks* hooks) { g_hooks = hooks; }

}  // namespace kv
