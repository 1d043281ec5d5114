#include "platform/NewFile.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace kv {

namespace {

const QByteArray kSuffix = QByteArrayLiteral(".kvsave");
constexpr qsizetype kRandomLength = 5;
constexpr qsizetype kCheckLength = 5;
// A sweep looks at this many names of a folder, from where the last sweep of it stopped.
constexpr int kSweepNames = 2048;

QByteArray Base36(quint64 value, qsizetype length) {
  QByteArray digits = QByteArray::number(value, 36).right(length);
  return QByteArray(length - digits.size(), '0') + digits;
}

// What only this program's own temporary name for base with that random part ends in: a digest
// of both and of the user.
QByteArray Check(const QByteArray& base, const QByteArray& random) {
  const QByteArray digest = QCryptographicHash::hash(
      "kelvora temporary:" + QByteArray::number(::geteuid()) + ':' + base + ':' + random, QCryptographicHash::Sha256);
  quint64 value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | quint8(digest[i]);
  return Base36(value, kCheckLength);
}

// "." + base + "." + five random letters or digits and five that check them + ".kvsave"
QByteArray TemporaryName(const QByteArray& base) {
  const QByteArray random = Base36(QRandomGenerator::global()->generate64(), kRandomLength);
  return '.' + base.left(200) + '.' + random + Check(base.left(200), random) + kSuffix;
}

bool IsTemporaryName(const QByteArray& name) {
  const qsizetype randomAt = name.size() - kSuffix.size() - kRandomLength - kCheckLength;
  if (!name.startsWith('.') || !name.endsWith(kSuffix) || randomAt < 2 || name[randomAt - 1] != '.') return false;
  const QByteArray random = name.mid(randomAt, kRandomLength);
  return name.mid(randomAt + kRandomLength, kCheckLength) == Check(name.mid(1, randomAt - 2), random);
}

// Where the last sweep of each folder stopped.
struct SweepPlaces {
  QMutex mutex;
  QHash<QPair<quint64, quint64>, long> next;
};
SweepPlaces& Places() {
  static SweepPlaces places;
  return places;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name in the folder is still the file open as fd.
bool NameIsFile(int folder, const QByteArray& name, int fd) {
  struct stat named {}, opened {};
  // A symbolic link now under that name is compared as itself, not as its target.
  return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         SameFile(named, opened);
}

}  // namespace

NewFile::NewFile(int folder, const QByteArray& base) : folder_(folder), base_(base) {}

NewFile::~NewFile() {
  // Empty once the file is placed, so a finished file keeps its name.
  if (!tempName_.isEmpty()) ::unlinkat(folder_, tempName_.constData(), 0);
}

bool NewFile::open(bool unnamed) {
  RemoveLeftovers(folder_);
  if (!unnamed) return openNamed();
  // O_EXCL is left out because it would forbid linking the file to a name later.
  fd_.reset(::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (fd_.valid()) return ::flock(fd_.get(), LOCK_EX) == 0;
  // These errors can mean that unnamed files are not supported here; others are reported to the
  // caller.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  return openNamed();
}

bool NewFile::openNamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = TemporaryName(base_);
    fd_.reset(::openat(folder_, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_.valid()) {
      if (errno != EEXIST) return false;
      continue;
    }
    // A cleaner that took the lock first may have removed the name meanwhile: then another.
    if (::flock(fd_.get(), LOCK_EX) == 0 && NameIsFile(folder_, name, fd_.get())) {
      tempName_ = name;
      return true;
    }
  }
  // The last attempt may have failed without setting errno.
  errno = EEXIST;
  return false;
}

bool NewFile::place(const QByteArray& name, bool replace) {
  if (tempName_.isEmpty()) {
    if (!replace) return link(name);
    // Named for a moment only, between the link and the rename, and locked all the while.
    for (int attempt = 0; tempName_.isEmpty(); ++attempt) {
      const QByteArray temporary = TemporaryName(base_);
      // Recorded at once, so that the destructor removes the name if the rename fails.
      if (link(temporary)) tempName_ = temporary;
      else if (errno != EEXIST || attempt == 100) return false;
    }
  } else if (!replace) {
    // A link fails when the name exists, where a rename would silently replace it.
    if (::linkat(folder_, tempName_.constData(), folder_, name.constData(), 0) != 0) return false;
    ::unlinkat(folder_, tempName_.constData(), 0);
    tempName_.clear();
    return true;
  }
  if (::renameat(folder_, tempName_.constData(), folder_, name.constData()) != 0) return false;
  tempName_.clear();
  return true;
}

bool NewFile::link(const QByteArray& name) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
  if (::linkat(AT_FDCWD, self.constData(), folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // Without /proc; needs CAP_DAC_READ_SEARCH.
  return ::linkat(fd_.get(), "", folder_, name.constData(), AT_EMPTY_PATH) == 0;
}

bool SyncFolder(int folder) {
  // Opened afresh because fsync refuses an O_PATH descriptor.
  const FileDescriptor dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  return ::fsync(dir.get()) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

void RemoveLeftovers(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  struct stat folderStatus {};
  const bool placed = ::fstat(listing, &folderStatus) == 0;
  const QPair<quint64, quint64> key{quint64(folderStatus.st_dev), quint64(folderStatus.st_ino)};
  long start = 0;
  if (placed) {
    QMutexLocker lock(&Places().mutex);
    start = Places().next.value(key, 0);
  }
  if (start != 0) ::seekdir(dir, start);
  int looked = 0;
  bool ended = false;
  while (true) {
    if (++looked > kSweepNames) break;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      ended = true;
      break;
    }
    const QByteArray name(entry->d_name);
    if (!IsTemporaryName(name)) continue;
    const FileDescriptor file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
      continue;
    // The writer holds the lock from the moment the name exists until it is placed.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (NameIsFile(folder, name, file.get())) ::unlinkat(folder, name.constData(), 0);
  }
  if (placed) {
    QMutexLocker lock(&Places().mutex);
    if (ended) Places().next.remove(key);
    else Places().next.insert(key, ::telldir(dir));
  }
  ::closedir(dir);
}

}  // namespace kv
