#include "platform/TextFile.h"

#include <QCryptographicHash>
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
#include "platform/ReachedFile.h"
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
    if (const int error = InjectedFailure("write")) {
      errno = error;
      throw EWriteError();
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

FileIdentity IdentityOfFd(int folder, int fd) {
  const FileIdentity identity = IdentityOfFile(folder, fd);
  if (!identity.known()) throw EWriteError();
  return identity;
}

// Whether the name in the folder still holds the file open as fd.
bool NameHolds(int folder, const QByteArray& name, int fd) {
  struct stat named {}, opened {};
  return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The checked file opened for writing (and reading, where allowed): the very inode checked.
FileDescriptor OpenChecked(const ReachedFile& target, const struct stat& checked) {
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

// The names of a file's extended attributes; false where it cannot tell.
bool AttributeNames(int fd, QList<QByteArray>* names) {
  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  QByteArray all(size, Qt::Uninitialized);
  size = ::flistxattr(fd, all.data(), size_t(all.size()));
  if (size < 0) return false;
  all.truncate(size);
  for (const QByteArray& name : all.split('\0'))
    if (!name.isEmpty()) *names << name;
  return true;
}

// Gives the new file exactly the extended attributes of the old one (ACLs are
// system.posix_acl_access): a folder's default ACL gave it one the old file may lack.
bool CopyAttributes(int from, int to) {
  QList<QByteArray> names, given;
  if (!AttributeNames(from, &names) || !AttributeNames(to, &given)) return false;
  for (const QByteArray& name : given)
    if (!names.contains(name) && ::fremovexattr(to, name.constData()) != 0) return false;
  for (const QByteArray& name : names) {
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
FileIdentity WriteInPlace(const QString& path, const ReachedFile& target, int file, const RewriteContent& planned,
                          const FileContent& content) {
  RewriteBackup backup(path, target.folder.get(), target.name, file, planned, Unnamed());
  try {
    if (::lseek(file, 0, SEEK_SET) != 0) throw EWriteError();
    const qint64 size = WriteContent(file, content);
    if (const int error = InjectedFailure("truncate")) {
      errno = error;
      throw EWriteError();
    }
    if (::ftruncate(file, size) != 0 || ::fsync(file) != 0) throw EWriteError();
  } catch (const Exception&) {
    if (!backup.restore(file)) throw EDamagedFile(path, backup.shownName());
    throw;
  } catch (...) {
    backup.restore(file);
    throw;
  }
  const FileIdentity written = IdentityOfFd(target.folder.get(), file);
  backup.remove();
  return written;
}

// A new file whose attributes are all that the old one's were, no more: the same owner, mode
// and extended attributes (not those the folder's default ACL gave it). False, with errno set
// where the folder refused, when it cannot be.
bool MakeReplacement(NewFile& file, int old, const struct stat& status) {
  if (!file.open(Unnamed())) return false;
  // Ownership first: changing it clears set-id bits.
  if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(file.fd(), status.st_uid, status.st_gid);
  }
  struct stat made {};
  errno = EPERM;
  return ::fstat(file.fd(), &made) == 0 && made.st_uid == status.st_uid && made.st_gid == status.st_gid &&
         CopyAttributes(old, file.fd()) && ::fchmod(file.fd(), status.st_mode & 07777) == 0;
}

}  // namespace

struct TextFileSave::State {
  QString path;  // as shown, for messages
  ReachedFile target;
  FileDescriptor file;  // the existing file, open for writing
  struct stat old {};
  FileIdentity known;
  RewriteContent planned;  // what a rewrite in place will write
  std::unique_ptr<NewFile> made;
  enum class Mode { Unprepared, Create, Replace, InPlace } mode = Mode::Unprepared;
};

TextFileSave::TextFileSave(const QString& path, const FileIdentity& known) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = ShownFileName(path);
  s.known = known;
  const QByteArray name = EncodeFileName(path);
  if (name.isEmpty() || !Reach(name, &s.target)) throw EFCreateError(s.path);
  if (g_hooks && g_hooks->checked) g_hooks->checked();
  if (!s.target.entry.valid() || s.target.dangling) return;
  // Only a regular file is replaced, and only one the user may write to.
  if (::fstat(s.target.entry.get(), &s.old) != 0 || !S_ISREG(s.old.st_mode)) throw EFCreateError(s.path);
  if (s.old.st_nlink == 0) throw EFCreateError(s.path);  // the name was taken from it meanwhile
  s.file = OpenChecked(s.target, s.old);
  if (!s.file.valid()) throw EFCreateError(s.path);
}

TextFileSave::~TextFileSave() = default;

bool TextFileSave::changed() const {
  const State& s = *state_;
  if (!s.known.known()) return false;
  if (s.target.dangling) return true;
  if (!s.file.valid()) {  // removed meanwhile: a new file, but only in the folder known
    struct stat folder {};
    return ::fstat(s.target.folder.get(), &folder) != 0 || quint64(folder.st_dev) != s.known.folderDevice ||
           quint64(folder.st_ino) != s.known.folderInode;
  }
  return !NameHolds(s.target.folder.get(), s.target.name, s.file.get()) ||
         !StillKnown(s.known, s.target.folder.get(), s.file.get());
}

void TextFileSave::acceptChanges() {
  State& s = *state_;
  s.known = s.file.valid() ? IdentityOfFile(s.target.folder.get(), s.file.get()) : FileIdentity();
}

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
      // Its size and digest go into the backup's mark, which tells a whole new file later.
      QCryptographicHash hash(QCryptographicHash::Blake2b_256);
      qint64 size = 0;
      content([&](const char* data, qsizetype length) {
        hash.addData(QByteArrayView(data, length));
        size += length;
      });
      s.planned = RewriteContent{size, hash.result()};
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
  if (s.mode == State::Mode::Unprepared) prepare(content);
  if (g_hooks && g_hooks->beforeWrite) g_hooks->beforeWrite();
  switch (s.mode) {
    case State::Mode::Unprepared:
    case State::Mode::InPlace:
      return WriteInPlace(s.path, s.target, s.file.get(), s.planned, content);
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
  return IdentityOfFd(s.target.folder.get(), s.made->fd());
}

void SetTextFileWriteHooks(const TextFileWriteHooks* hooks) { g_hooks = hooks; }

int InjectedFailure(const char* call) { return g_hooks && g_hooks->atCall ? g_hooks->atCall(call) : 0; }

}  // namespace kv
