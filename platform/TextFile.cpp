#include "platform/TextFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Cp936.h"
#include "core/Errors.h"

namespace kv {

// What the word-wrapping memo takes from a file. The memo costs about 4 bytes a character plus
// a fixed cost a line, and lays out a long line whole, so lines need limits of their own.
// Measured offscreen with lines sharing paragraphs (platform/Memo.h): 384 MiB of ASCII in
// 7.3 M lines opens in 4.5 s at 1.6 GB, 4 Mi empty lines in 0.44 s at 75 MB; a single line of
// 4 M characters 3.6 s / 0.25 GB, of 15.5 M 14.6 s / 0.92 GB.
qint64 MaxTextFileBytes() { return qint64(384) << 20; }
qsizetype MaxTextLines() { return qsizetype(8) << 20; }
qsizetype MaxTextLineLength() { return qsizetype(8) << 20; }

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
  // Closes now, reporting whether the kernel accepted everything written.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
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

// Creates a new, empty file beside target under a name of its own.
int CreateSibling(const QByteArray& target, QByteArray* tempName) {
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
  // Keep the name within NAME_MAX whatever the length of the target's name.
  const QByteArray base = target.mid(slash + 1).left(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempName = folder + '.' + base + '.' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    const int fd = ::open(tempName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes bytes to a new file that then takes the place of target; old holds the replaced
// file's status, or nullptr for a new file. Not QSaveFile: it keeps neither the owner nor the
// folder's record of the rename (no fsync of the folder), and leaves no choice but renaming.
void ReplaceFile(const QString& path, const QByteArray& target, const struct stat* old,
                 const QByteArray& bytes) {
  QByteArray tempName;
  FileDescriptor fd(CreateSibling(target, &tempName));
  if (fd.get() < 0) throw EFCreateError(path);
  bool placed = false;
  struct RemoveTemp {
    const QByteArray& name;
    const bool& placed;
    ~RemoveTemp() {
      if (!placed) ::unlink(name.constData());
    }
  } removeTemp{tempName, placed};

  if (old) {
    // Ownership follows where permitted (it clears set-id bits, so before the mode).
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd.get(), old->st_uid, old->st_gid);
    }
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) throw EFCreateError(path);
  }
  {
    FileSizeSignalIgnored ignoreSignal;
    if (!WriteAll(fd.get(), bytes.constData(), bytes.size()) || ::fsync(fd.get()) != 0 || !fd.close())
      throw EWriteError();
  }
  if (::rename(tempName.constData(), target.constData()) != 0) throw EFCreateError(path);
  placed = true;

  // Make the rename itself durable; the new content is already safe.
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

QString ReadTextFile(const QString& path) {
  const QByteArray name = EncodedName(path);
  // Non-blocking open so that a FIFO without a writer cannot hang the program.
  FileDescriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw EFOpenError(path);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || S_ISDIR(status.st_mode)) throw EFOpenError(path);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw EFOpenError(path);

  const qint64 limit = MaxTextFileBytes();
  if (S_ISREG(status.st_mode) && status.st_size > limit) throw EMemoCapacity();
  // A regular file is read in one piece of its size; anything else grows as it comes.
  // One byte more than the size shows at once that the file has not grown meanwhile.
  QByteArray bytes(S_ISREG(status.st_mode) ? qsizetype(status.st_size) + 1 : qsizetype(1) << 16,
                   Qt::Uninitialized);
  qsizetype used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) throw EMemoCapacity();
      bytes.resize(std::min<qsizetype>(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + used, size_t(bytes.size() - used));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    if (got == 0) break;
    used += got;
  }
  if (used > limit) throw EMemoCapacity();
  bytes.truncate(used);
  Cp936Measure measure;
  QString text = DecodeCp936Using(Cp936Blocks::Best, bytes, &measure);
  bytes = QByteArray();
  if (measure.lines > MaxTextLines() || measure.longestLine > MaxTextLineLength()) throw EMemoCapacity();
  return text;
}

void WriteTextFile(const QString& path, const QString& text) {
  QByteArray target = EncodedName(path);
  if (target.isEmpty()) throw EFCreateError(path);
  // Through a symbolic link, replace the file it points to and keep the link.
  struct stat status {};
  if (::lstat(target.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = ::realpath(target.constData(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool exists = ::stat(target.constData(), &status) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(path);
  // Only a regular file is replaced, and only one the user may write to.
  if (exists && (!S_ISREG(status.st_mode) || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0))
    throw EFCreateError(path);

  const QByteArray bytes = EncodeCp936(text);
  ReplaceFile(path, target, exists ? &status : nullptr, bytes);
}

}  // namespace kv
