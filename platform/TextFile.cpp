#include "platform/TextFile.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/FileDescriptor.h"
#include "platform/FileName.h"
#include "platform/NewFile.h"
#include "platform/RewriteBackup.h"

namespace kv {

namespace {

const TextFileWriteHooks* g_hooks = nullptr;

bool Unnamed() { return !g_hooks || !g_hooks->withoutUnnamedFiles; }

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

// Written data starts on its way to the disk every this many bytes, so that encoding and the
// disk work at once and the final fsync has little left to do.
constexpr qint64 kWritebackBytes = qint64(16) << 20;

// The new content from the file's current offset on, then fsync. Returns the bytes written.
qint64 WriteContent(int fd, const FileContent& content) {
  qint64 total = 0;
  qint64 sent = 0;  // handed to writeback up to here
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  bool halfway = g_hooks && g_hooks->partWritten;
  content([&](const char* data, qsizetype size) {
    qsizetype first = size;
    if (halfway) first /= 2;
    if (!WriteAll(fd, data, first)) throw EWriteError();
    if (halfway) {
      halfway = false;
      g_hooks->partWritten();
    }
    if (!WriteAll(fd, data + first, size - first)) throw EWriteError();
    total += size;
    if (total - sent >= kWritebackBytes) {
      ::sync_file_range(fd, start + sent, total - sent, SYNC_FILE_RANGE_WRITE);
      sent = total;
    }
  });
  if (::fsync(fd) != 0) throw EWriteError();
  return total;
}

FileIdentity IdentityOfFd(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw EWriteError();
  return IdentityOf(status);
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a save writes: its folder and name, and the file itself where there is one, each as
// a descriptor (O_PATH) taken once.
struct Target {
  FileDescriptor folder;
  QByteArray name;
  FileDescriptor entry;  // not valid when the name does not exist yet
};

// Follows symbolic links as opening the file would, also to a target that does not exist yet.
// A link in a sticky world-writable folder is followed only when it belongs to the user or to
// the folder's owner (the kernel's protected-symlinks rule), so that nobody can plant a link
// there that makes the user's save overwrite one of the user's other files. The link checked is
// the link read: both through one descriptor.
bool Resolve(QByteArray path, Target* target) {
  for (int hops = 0; hops < 40; ++hops) {
    const QByteArray folderPath = FolderOf(path);
    target->name = path.mid(path.lastIndexOf('/') + 1);
    if (target->name.isEmpty() || target->name == "." || target->name == "..") return false;
    target->folder.reset(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target->folder.valid()) return false;
    target->entry.reset(::openat(target->folder.get(), target->name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!target->entry.valid()) return errno == ENOENT;
    struct stat link {};
    if (::fstat(target->entry.get(), &link) != 0) return false;
    if (!S_ISLNK(link.st_mode)) return true;
    struct stat dir {};
    if (::fstat(target->folder.get(), &dir) != 0) return false;
    if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
      return false;
    QByteArray read(qsizetype(std::max<off_t>(link.st_size, 0)) + 256, Qt::Uninitialized);
    const ssize_t got = ::readlinkat(target->entry.get(), "", read.data(), size_t(read.size()));
    if (got <= 0 || got == read.size()) return false;
    read.truncate(got);
    path = read.startsWith('/') ? read : folderPath + '/' + read;
  }
  return false;
}

// The checked file opened for writing (and reading, where allowed): the very inode checked.
FileDescriptor OpenChecked(const Target& target, const struct stat& checked) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(target.entry.get());
  for (const int access : {O_RDWR, O_WRONLY}) {
    FileDescriptor file(::open(self.constData(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT)  // without /proc: by name, compared below
      file.reset(::openat(target.folder.get(), target.name.constData(), access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.valid()) {
      if (::fstat(file.get(), &opened) == 0 && opened.st_dev == checked.st_dev && opened.st_ino == checked.st_ino)
        return file;
      return FileDescriptor();
    }
    if (errno != EACCES) break;
  }
  return FileDescriptor();
}

// Gives the new file the extended attributes of the old one (ACLs are system.posix_acl_access).
bool CopyAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  QByteArray names(size, Qt::Uninitialized);
  size = ::flistxattr(from, names.data(), size_t(names.size()));
  if (size < 0) return false;
  names.truncate(size);
  for (const QByteArray& name : names.split('\0')) {
    if (name.isEmpty()) continue;
    const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
    if (length < 0) return false;
    QByteArray value(length, Qt::Uninitialized);
    const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
    if (got < 0) return false;
    if (::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0) return false;
  }
  return true;
}

// Rewrites the file itself, so it stays the file it is (inode, links, owner, attributes), with
// its old content backed up until the new one is durable.
FileIdentity WriteInPlace(const QString& path, const Target& target, int file, const FileContent& content) {
  RewriteBackup backup(path, target.folder.get(), target.name, file, Unnamed());
  try {
    if (::lseek(file, 0, SEEK_SET) != 0) throw EWriteError();
    const qint64 size = WriteContent(file, content);
    if (::ftruncate(file, size) != 0 || ::fsync(file) != 0) throw EWriteError();
  } catch (...) {
    backup.restore(file);
    throw;
  }
  const FileIdentity written = IdentityOfFd(file);
  backup.remove();
  return written;
}

// A new file whose attributes are all that the old one's were: the same owner, mode and
// extended attributes. False, with errno set where the folder refused, when it cannot be.
bool MakeReplacement(NewFile& file, int old, const struct stat& status) {
  if (!file.open(Unnamed())) return false;
  // Ownership first: changing it clears set-id bits.
  if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(file.fd(), status.st_uid, status.st_gid);
  }
  struct stat made {};
  errno = EPERM;
  return ::fstat(file.fd(), &made) == 0 && made.st_uid == status.st_uid && made.st_gid == status.st_gid &&
         ::fchmod(file.fd(), status.st_mode & 07777) == 0 && CopyAttributes(old, file.fd());
}

}  // namespace

struct TextFileSave::State {
  QString path;  // as shown, for messages
  Target target;
  FileDescriptor file;  // the existing file, open for writing
  struct stat old {};
  std::unique_ptr<NewFile> made;
  enum class Mode { Unprepared, Create, Replace, InPlace } mode = Mode::Unprepared;
};

TextFileSave::TextFileSave(const QString& path) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = ShownFileName(path);
  const QByteArray name = EncodeFileName(path);
  if (name.isEmpty() || !Resolve(name, &s.target)) throw EFCreateError(s.path);
  if (g_hooks && g_hooks->checked) g_hooks->checked();
  if (!s.target.entry.valid()) return;
  // Only a regular file is replaced, and only one the user may write to.
  if (::fstat(s.target.entry.get(), &s.old) != 0 || !S_ISREG(s.old.st_mode)) throw EFCreateError(s.path);
  if (s.old.st_nlink == 0) throw EFCreateError(s.path);  // the name was taken from it meanwhile
  s.file = OpenChecked(s.target, s.old);
  if (!s.file.valid()) throw EFCreateError(s.path);
}

TextFileSave::~TextFileSave() = default;

bool TextFileSave::prepare(const FileContent& content) {
  State& s = *state_;
  FileSizeSignalIgnored ignoreSignal;
  s.made = std::make_unique<NewFile>(s.target.folder.get(), s.target.name);
  if (!s.file.valid()) {
    if (!s.made->open(Unnamed())) throw EFCreateError(s.path);
    s.mode = State::Mode::Create;
  } else {
    const bool replaceable = s.old.st_nlink == 1 && ::faccessat(s.target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (!replaceable || !MakeReplacement(*s.made, s.file.get(), s.old)) {
      // A replacement would change what the file is, or the folder refuses one: in place.
      if (replaceable && s.made->fd() < 0 && errno != EACCES && errno != EPERM && errno != EROFS)
        throw EFCreateError(s.path);
      s.made.reset();
      s.mode = State::Mode::InPlace;
      return false;
    }
    s.mode = State::Mode::Replace;
  }
  WriteContent(s.made->fd(), content);
  return true;
}

FileIdentity TextFileSave::commit(const FileContent& content) {
  State& s = *state_;
  FileSizeSignalIgnored ignoreSignal;
  switch (s.mode) {
    case State::Mode::Unprepared:
      prepare(content);
      return commit(content);
    case State::Mode::InPlace:
      return WriteInPlace(s.path, s.target, s.file.get(), content);
    case State::Mode::Create:
      // Something took the name meanwhile: replaced by a rename, never followed.
      if (!s.made->place(s.target.name, false) && (errno != EEXIST || !s.made->place(s.target.name, true)))
        throw EFCreateError(s.path);
      break;
    case State::Mode::Replace:
      if (!s.made->place(s.target.name, true)) throw EFCreateError(s.path);
      break;
  }
  if (!SyncFolder(s.target.folder.get())) throw EWriteError();
  return IdentityOfFd(s.made->fd());
}

void SetTextFileWriteHooks(const TextFileWriteHooks* hooks) { g_hooks = hooks; }

}  // namespace kv
