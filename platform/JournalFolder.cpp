#include "platform/JournalFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv {
namespace {

const QByteArray kRunPrefix = QByteArrayLiteral("run-");
const QByteArray kMakingPrefix = QByteArrayLiteral("making-");
const QByteArray kLockName = QByteArrayLiteral("lock");
const QByteArray kClosedMark = QByteArrayLiteral("closed");
const QByteArray kDamaged = QByteArrayLiteral("damaged");

void Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool Mine(const struct stat& st) { return st.st_uid == ::geteuid(); }
bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder in `dir` that is the user's own, no link, and that nobody else can write to; -1 when
// it is not.
int OpenOwnFolder(int dir, const QByteArray& name) {
  const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !Mine(st) || OthersMayWrite(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A regular file in `dir` that is the user's own, no link; -1 when it is not. Never blocks on a
// FIFO put in its place.
int OpenOwnFile(int dir, const QByteArray& name, int flags) {
  const int fd = ::openat(dir, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Mine(st)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The names in a folder, sorted.
std::vector<QByteArray> Names(int dir) {
  std::vector<QByteArray> names;
  const int copy = ::dup(dir);
  if (copy < 0) return names;
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    ::close(copy);
    return names;
  }
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the entry is, without following a link, the user's own of that type.
bool OwnEntry(int dir, const QByteArray& name, mode_t type) {
  struct stat st;
  return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
         Mine(st);
}

// Removes from the folder `name` in `state` (open as `folder`) the user's own files and links
// (a link goes, never what it points to), then the folder once it is empty.
void RemoveRunFolder(int state, const QByteArray& name, int folder) {
  for (const QByteArray& entry : Names(folder))
    if (OwnEntry(folder, entry, S_IFREG) || OwnEntry(folder, entry, S_IFLNK)) ::unlinkat(folder, entry.constData(), 0);
  ::unlinkat(state, name.constData(), AT_REMOVEDIR);
}

// The run's lock, taken without waiting; -1 when another run holds it or it is not the user's
// own file.
int TakeLock(int folder, bool create) {
  // Read-only when taken from an ended run: a lock is taken on a read-only file system too.
  const int fd = OpenOwnFile(folder, kLockName, create ? O_RDWR | O_CREAT | O_EXCL : O_RDONLY);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

QString Refused(const QString& folder, const QString& what) {
  return QStringLiteral("记录窗口的日志文件夹%1%2。为了安全，本次运行不用它保存或恢复日志，程序照常运行。")
      .arg(folder, what);
}

// The state folder, made when missing, opened and checked; -1 with why when it cannot be used.
// `refusal` is set only for a folder that is there but is not to be trusted.
int OpenStateFolder(const QString& path, QString* refusal) {
  const QByteArray name = QFile::encodeName(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  ::mkdir(name.constData(), 0700);
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && refusal)
      *refusal = Refused(path, S_ISLNK(st.st_mode) ? QStringLiteral("是一个链接") : QStringLiteral("不是文件夹"));
    return -1;
  }
  struct stat st;
  QString what;
  if (::fstat(fd, &st) != 0) what = QString::fromLocal8Bit(std::strerror(errno));
  else if (!Mine(st)) what = QStringLiteral("不属于当前用户");
  else if (OthersMayWrite(st)) what = QStringLiteral("其他用户也可以写入");
  if (!what.isEmpty()) {
    ::close(fd);
    if (refusal) *refusal = Refused(path, what);
    return -1;
  }
  if ((st.st_mode & 0777) != 0700) ::fchmod(fd, 0700);  // the user's own folder, by its descriptor
  return fd;
}

QByteArray Encoded(const QString& name) { return QFile::encodeName(name); }

}  // namespace

QString JournalStateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/kelvora");
}

QString StateFolderRefusal(const QString& stateFolder) {
  QString refusal;
  Close(OpenStateFolder(stateFolder, &refusal));
  return refusal;
}

std::unique_ptr<RunFolder> RunFolder::Create(const QString& stateFolder, QString* why) {
  QString refusal;
  const int state = OpenStateFolder(stateFolder, &refusal);
  if (state < 0) {
    if (why) *why = refusal;
    return nullptr;
  }
  const QString name = QStringLiteral("run-%1-%2-%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(QRandomGenerator::global()->generate() % 100000);
  // Made and locked under another name first, so that no other run ever sees it unlocked.
  const QByteArray making = kMakingPrefix + Encoded(name);
  if (::mkdirat(state, making.constData(), 0700) != 0) {
    ::close(state);
    return nullptr;
  }
  const int folder = OpenOwnFolder(state, making);
  const int lock = folder < 0 ? -1 : TakeLock(folder, true);
  if (lock < 0 || ::renameat(state, making.constData(), state, Encoded(name).constData()) != 0) {
    if (folder >= 0) RemoveRunFolder(state, making, folder);
    Close(lock);
    Close(folder);
    ::close(state);
    return nullptr;
  }
  return std::unique_ptr<RunFolder>(
      new RunFolder(stateFolder + QLatin1Char('/') + name, Encoded(name), state, folder, lock));
}

std::vector<std::unique_ptr<RunFolder>> RunFolder::ClaimEnded(const QString& stateFolder, QString* why) {
  std::vector<std::unique_ptr<RunFolder>> ended;
  QString refusal;
  const int state = OpenStateFolder(stateFolder, &refusal);
  if (state < 0) {
    if (why) *why = refusal;
    return ended;
  }
  const qint64 minuteAgo = QDateTime::currentSecsSinceEpoch() - 60;
  for (const QByteArray& name : Names(state)) {
    const bool run = name.startsWith(kRunPrefix);
    if (!run && !name.startsWith(kMakingPrefix)) continue;
    const int folder = OpenOwnFolder(state, name);
    if (folder < 0) continue;  // a link, another user's, or open to others: left alone
    if (run) {
      const int lock = TakeLock(folder, false);
      if (lock < 0) {
        ::close(folder);
        continue;
      }
      ended.push_back(std::unique_ptr<RunFolder>(new RunFolder(
          stateFolder + QLatin1Char('/') + QFile::decodeName(name), name, ::dup(state), folder, lock)));
      continue;
    }
    // A run that ended while making its folder left it half made, with no journal in it yet; one
    // being made this minute may be another run's, about to take its lock.
    struct stat st;
    const int lock = TakeLock(folder, false);
    const bool busy = lock < 0 && OwnEntry(folder, kLockName, S_IFREG);
    if (::fstat(folder, &st) == 0 && st.st_mtim.tv_sec <= minuteAgo && !busy) RemoveRunFolder(state, name, folder);
    Close(lock);
    ::close(folder);
  }
  ::close(state);
  return ended;
}

RunFolder::~RunFolder() {
  Close(lock_);
  Close(folder_);
  Close(state_);
}

QStringList RunFolder::journals() const {
  QStringList paths;
  for (const QByteArray& name : Names(folder_))
    if (name.endsWith(kJournalSuffix) && OwnEntry(folder_, name, S_IFREG))
      paths << path_ + QLatin1Char('/') + QFile::decodeName(name);
  return paths;
}

bool RunFolder::endedByClose() const { return OwnEntry(folder_, kClosedMark, S_IFREG); }

void RunFolder::markEndedByClose() { Close(OpenOwnFile(folder_, kClosedMark, O_WRONLY | O_CREAT)); }

void RunFolder::remove() {
  RemoveRunFolder(state_, name_, folder_);
  Close(lock_);
  lock_ = -1;
}

std::optional<QByteArray> ReadOwnFile(const QString& path) {
  const int fd = OpenOwnFile(AT_FDCWD, Encoded(path), O_RDONLY);
  if (fd < 0) return std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

namespace {
// The damaged folder, made when missing; -1 when the state folder or it cannot be used.
int OpenDamagedFolder(const QString& stateFolder) {
  const int state = OpenStateFolder(stateFolder, nullptr);
  if (state < 0) return -1;
  ::mkdirat(state, kDamaged.constData(), 0700);
  const int damaged = OpenOwnFolder(state, kDamaged);
  ::close(state);
  return damaged;
}

QByteArray AsideName(const QString& journal) {
  const QFileInfo info(journal);
  return Encoded(info.dir().dirName() + QLatin1Char('-') + info.fileName());
}

QString AsidePath(const QString& stateFolder, const QByteArray& name) {
  return stateFolder + QLatin1Char('/') + QFile::decodeName(kDamaged) + QLatin1Char('/') + QFile::decodeName(name);
}
}  // namespace

QString PutJournalAside(const QString& stateFolder, const QString& journal) {
  const int damaged = OpenDamagedFolder(stateFolder);
  const QByteArray target = AsideName(journal);
  const bool moved = damaged >= 0 && ::renameat(AT_FDCWD, Encoded(journal).constData(), damaged, target.constData()) == 0;
  Close(damaged);
  if (!moved) {
    ::unlink(Encoded(journal).constData());  // never offered again, whatever it takes
    return QString();
  }
  return AsidePath(stateFolder, target);
}

QString CopyJournalAside(const QString& stateFolder, const QString& journal) {
  const std::optional<QByteArray> bytes = ReadOwnFile(journal);
  const int damaged = bytes ? OpenDamagedFolder(stateFolder) : -1;
  if (damaged < 0) return QString();
  const QByteArray target = AsideName(journal);
  if (OwnEntry(damaged, target, S_IFREG)) ::unlinkat(damaged, target.constData(), 0);
  const int fd = OpenOwnFile(damaged, target, O_WRONLY | O_CREAT | O_EXCL);
  ::close(damaged);
  if (fd < 0) return QString();
  bool written = true;
  for (qsizetype at = 0; written && at < bytes->size();) {
    const ssize_t n = ::write(fd, bytes->constData() + at, size_t(bytes->size() - at));
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    at += n;
  }
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  return written ? AsidePath(stateFolder, target) : QString();
}

}  // namespace kv
