#include "core/MemoryBudget.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace kv {
namespace {

// What the program needs beyond a text's own allocations to go on working: windows, boxes,
// the toolkit's own buffers.
constexpr qint64 kMargin = qint64(64) << 20;

QByteArray ReadSmallFile(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
  return file.read(1 << 16);
}

qint64 AddressSpaceUsed() {
  const QList<QByteArray> fields = ReadSmallFile("/proc/self/statm").split(' ');
  bool ok = false;
  const qint64 pages = fields.value(0).toLongLong(&ok);
  return ok ? pages * ::sysconf(_SC_PAGESIZE) : -1;
}

qint64 AddressSpaceRoom() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  const qint64 used = AddressSpaceUsed();
  if (used < 0) return -1;
  return std::max<qint64>(0, qint64(limit.rlim_cur) - used);
}

// cgroup v2: "0::/path" in /proc/self/cgroup; the nearest limit on the way to the root counts.
qint64 ControlGroupRoom() {
  QByteArray path;
  for (const QByteArray& line : ReadSmallFile("/proc/self/cgroup").split('\n'))
    if (line.startsWith("0::")) path = line.mid(3).trimmed();
  if (path.isEmpty()) return -1;
  qint64 room = -1;
  for (;;) {
    const QByteArray folder = "/sys/fs/cgroup" + (path == "/" ? QByteArray() : path);
    const QByteArray max = ReadSmallFile((folder + "/memory.max").constData()).trimmed();
    bool ok = false;
    const qint64 limit = max.toLongLong(&ok);
    if (ok) {
      const qint64 current = ReadSmallFile((folder + "/memory.current").constData()).trimmed().toLongLong(&ok);
      if (ok) {
        const qint64 left = std::max<qint64>(0, limit - current);
        room = room < 0 ? left : std::min(room, left);
      }
    }
    if (path.isEmpty() || path == "/") break;
    path = path.left(std::max<qsizetype>(0, path.lastIndexOf('/')));
  }
  return room;
}

qint64 AvailableRoom() {
  for (const QByteArray& line : ReadSmallFile("/proc/meminfo").split('\n')) {
    if (!line.startsWith("MemAvailable:")) continue;
    bool ok = false;
    const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? kib * 1024 : -1;
  }
  return -1;
}

}  // namespace

MemoryRoom MeasureMemoryRoom() { return {AddressSpaceRoom(), ControlGroupRoom(), AvailableRoom()}; }

qint64 AllocatableBytes() {
  const MemoryRoom room = MeasureMemoryRoom();
  qint64 least = std::numeric_limits<qint64>::max() / 4;
  for (const qint64 figure : {room.addressSpace, room.controlGroup, room.available})
    if (figure >= 0) least = std::min(least, figure);
  return least;
}

bool CanAllocate(qint64 bytes) { return bytes >= 0 && bytes <= AllocatableBytes() - kMargin; }

qint64 GrantableBytes() { return std::max<qint64>(0, AllocatableBytes() - kMargin); }

}  // namespace kv
