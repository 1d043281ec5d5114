/*
 * Gives the running program a locked folder for its journals and finds the folders that ended runs
 * left behind. Create makes and locks the folder under a "making-" name, then renames it to the
 * "run-" name that ClaimEnded lists. ClaimEnded keeps the folders whose lock it gets and clears
 * out half-made ones. A RunFolder owns its lock descriptor until remove or the destructor closes
 * it.
 */
#include "platform/JournalFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kLockName = QStringLiteral("lock");
const QString kMakingPrefix = QStringLiteral("making-");

// mkpath also succeeds for a folder that is already there, so the chmod narrows that one too.
bool MakePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// The run's lock, taken without waiting; -1 when another run holds it or it cannot be opened.
int TakeLock(const QString& folder, bool create) {
  const QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + kLockName);
  // Without O_CLOEXEC a program started by this run could inherit the descriptor and hold the lock
  // after the run has ended.
  const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return -1;
  // The lock belongs to this opening of the file, not to the process, so ClaimEnded is refused
  // this run's own folder as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

QString JournalStateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/kelvora");
}

std::unique_ptr<RunFolder> RunFolder::Create(const QString& stateFolder) {
  if (!MakePrivateFolder(stateFolder)) return nullptr;
  const QString name = kRunPrefix + QStringLiteral("%1-%2-%3")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QDateTime::currentMSecsSinceEpoch())
                                        .arg(QRandomGenerator::global()->generate() % 100000);
  // Made and locked under another name first, so that no other run ever sees it unlocked.
  const QString making = stateFolder + QLatin1Char('/') + kMakingPrefix + name;
  const QString path = stateFolder + QLatin1Char('/') + name;
  if (::mkdir(QFile::encodeName(making).constData(), 0700) != 0) return nullptr;
  const int lock = TakeLock(making, true);
  // The lock sits on the open file, not on its path, so it survives the rename.
  if (lock < 0 || ::rename(QFile::encodeName(making).constData(), QFile::encodeName(path).constData()) != 0) {
    if (lock >= 0) ::close(lock);
    QDir(making).removeRecursively();
    return nullptr;
  }
  return std::unique_ptr<RunFolder>(new RunFolder(path, lock));
}

std::vector<std::unique_ptr<RunFolder>> RunFolder::ClaimEnded(const QString& stateFolder) {
  std::vector<std::unique_ptr<RunFolder>> ended;
  const QDir state(stateFolder);
  const QStringList names = state.entryList({kRunPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    const QString path = state.filePath(name);
    const int lock = TakeLock(path, false);
    if (lock >= 0) ended.push_back(std::unique_ptr<RunFolder>(new RunFolder(path, lock)));
  }
  // A run that ended while making its folder left it half made, with no journal in it yet; one
  // being made this minute may be another run's, about to take its lock.
  const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
  for (const QString& name : state.entryList({kMakingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString path = state.filePath(name);
    if (QFileInfo(path).lastModified() > minuteAgo) continue;
    const int lock = TakeLock(path, false);
    // With no lock file the run ended between mkdir and TakeLock, and the folder can go; one that
    // is there but cannot be locked may be held by a live run.
    if (lock < 0 && QFileInfo::exists(path + QLatin1Char('/') + kLockName)) continue;
    QDir(path).removeRecursively();
    if (lock >= 0) ::close(lock);
  }
  return ended;
}

RunFolder::~RunFolder() {
  if (lock_ >= 0) ::close(lock_);
}

QStringList RunFolder::journals() const {
  QStringList paths;
  const QDir dir(path_);
  for (const QString& name : dir.entryList({QStringLiteral("*") + QLatin1String(kJournalSuffix)}, QDir::Files, QDir::Name))
    paths << dir.filePath(name);
  return paths;
}

void RunFolder::remove() {
  // Deleted before unlocking, so that no other run claims a folder that is half gone.
  QDir(path_).removeRecursively();
  if (lock_ >= 0) ::close(lock_);
  // Keeps the destructor from closing a number the system may have given to another file since.
  lock_ = -1;
}

QString PutJournalAside(const QString& stateFolder, const QString& journal) {
  const QString folder = stateFolder + QStringLiteral("/damaged");
  MakePrivateFolder(folder);
  const QFileInfo info(journal);
  // The run folder's name goes in front to keep equal file names of two runs apart:
  // run-7-1000-42/a.kvj becomes damaged/run-7-1000-42-a.kvj.
  const QString target = folder + QLatin1Char('/') + info.dir().dirName() + QLatin1Char('-') + info.fileName();
  // QFile::rename does not overwrite, so an earlier file of that name has to go first.
  QFile::remove(target);
  if (!QFile::rename(journal, target)) {
    QFile::remove(journal);  // never offered again, whatever it takes
    return QString();
  }
  return target;
}

}  // namespace kv
