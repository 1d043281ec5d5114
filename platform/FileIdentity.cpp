#include "platform/FileIdentity.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileFingerprint.h"
#include "platform/FileName.h"
#include "platform/ReachedFile.h"

namespace kv {

namespace {

constexpr qint64 kSecondNs = 1000000000;

qint64 Ns(const struct timespec& time) { return qint64(time.tv_sec) * kSecondNs + time.tv_nsec; }

// The clock the kernel stamps files with.
qint64 StampClockNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Ns(now);
}

bool WholeSeconds(const struct stat& status) { return status.st_mtim.tv_nsec == 0 && status.st_ctim.tv_nsec == 0; }

// Whether a change made now could get the change time the file has: the stamping clock has not
// moved on since (with whole-second times: the same, or for FAT the next, second).
bool WithinOneTick(const struct stat& status) {
  const qint64 since = StampClockNs() - Ns(status.st_ctim);
  return WholeSeconds(status) ? since < 2 * kSecondNs : since <= 0;
}

QByteArray DigestOf(int file) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(file);
  const FileDescriptor readable(::open(self.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return readable.valid() ? DigestOfDescriptor(readable.get()) : QByteArray();
}

}  // namespace

FileIdentity IdentityOfFile(int folder, int file) {
  struct stat status {}, dir {};
  if (::fstat(file, &status) != 0 || ::fstat(folder, &dir) != 0) return {};
  // Known within the tick of a change, a later change could look the same: a fine clock moves
  // on within milliseconds, wait for it; with whole seconds, keep the digest.
  for (int wait = 0; wait < 100 && !WholeSeconds(status) && WithinOneTick(status); ++wait) {
    const struct timespec rest {0, 500000};
    ::nanosleep(&rest, nullptr);
    if (::fstat(file, &status) != 0) return {};
  }
  FileIdentity identity;
  identity.device = quint64(status.st_dev);
  identity.inode = quint64(status.st_ino);
  identity.size = qint64(status.st_size);
  identity.modifiedNs = Ns(status.st_mtim);
  identity.changedNs = Ns(status.st_ctim);
  identity.folderDevice = quint64(dir.st_dev);
  identity.folderInode = quint64(dir.st_ino);
  if (WithinOneTick(status)) identity.digest = DigestOf(file);
  return identity;
}

FileIdentity IdentityOfPath(const QString& path) {
  ReachedFile reached;
  if (!Reach(EncodeFileName(path), &reached) || !reached.entry.valid() || reached.dangling) return {};
  return IdentityOfFile(reached.folder.get(), reached.entry.get());
}

bool StillKnown(const FileIdentity& known, int folder, int file) {
  struct stat status {}, dir {};
  if (::fstat(file, &status) != 0 || ::fstat(folder, &dir) != 0) return false;
  if (quint64(dir.st_dev) != known.folderDevice || quint64(dir.st_ino) != known.folderInode ||
      quint64(status.st_dev) != known.device || quint64(status.st_ino) != known.inode ||
      qint64(status.st_size) != known.size || Ns(status.st_mtim) != known.modifiedNs)
    return false;
  // The same times may hide a change, and another change time may be no change of the content
  // (a mode changed and put back): the digest tells, where there is one.
  if (!known.digest.isEmpty()) return DigestOf(file) == known.digest;
  return Ns(status.st_ctim) == known.changedNs;
}

}  // namespace kv
