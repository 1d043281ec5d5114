#include "core/MemoryBudget.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kv {
namespace {

// What the program needs beyond a text's own allocations to go on working: windows, boxes,
// the toolkit's own buffers.
constexpr qint64 kMargin = qint64(64) << 20;

// The figures are read before every large allocation, so plainly.
QByteArray ReadSmallFile(const char* path, qsizetype most = qsizetype(1) << 16) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[8192];
  QByteArray bytes;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || bytes.size() + got > most) break;
    bytes.append(buffer, got);
  }
  ::close(fd);
  return bytes;
}

// The address space mapped, the threads' stacks counted as kThreadStacksBytes however many
// threads there happen to be (up to that much): a thread's stack is a writable mapping of no
// file right above a guard mapping without access.
qint64 AddressSpaceUsed() {
  const QByteArray maps = ReadSmallFile("/proc/self/maps", qsizetype(16) << 20);
  if (maps.isEmpty()) return -1;
  qint64 total = 0, stacks = 0, guardSize = 0;
  quint64 guardEnd = 0;
  for (qsizetype at = 0; at < maps.size();) {
    qsizetype end = maps.indexOf('\n', at);
    if (end < 0) end = maps.size();
    // "start-end perms offset dev inode [path]"
    const QList<QByteArray> fields = maps.mid(at, end - at).simplified().split(' ');
    at = end + 1;
    if (fields.size() < 5) continue;
    const qsizetype dash = fields[0].indexOf('-');
    bool okStart = false, okEnd = false;
    const quint64 from = fields[0].left(dash).toULongLong(&okStart, 16);
    const quint64 to = fields[0].mid(dash + 1).toULongLong(&okEnd, 16);
    if (dash < 0 || !okStart || !okEnd || to < from) continue;
    const qint64 size = qint64(to - from);
    total += size;
    const bool anonymous = fields.size() == 5 && fields[4] == "0";
    if (anonymous && fields[1] == "---p" && size <= (qint64(1) << 20)) {
      guardEnd = to;
      guardSize = size;
      continue;
    }
    if (anonymous && fields[1] == "rw-p" && guardEnd == from) stacks += size + guardSize;
    guardEnd = 0;
  }
  return total - stacks + std::max(stacks, kThreadStacksBytes);
}

qint64 AddressSpaceRoom() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  const qint64 used = AddressSpaceUsed();
  if (used < 0) return -1;
  return std::max<qint64>(0, qint64(limit.rlim_cur) - used);
}

qint64 ReadNumber(const QByteArray& path) {
  bool ok = false;
  const qint64 value = ReadSmallFile(path.constData()).trimmed().toLongLong(&ok);
  return ok ? value : -1;
}

// The page cache a group may drop at once (inactive file pages), which its usage counts.
qint64 Reclaimable(const QByteArray& statPath, const QByteArray& key) {
  for (const QByteArray& line : ReadSmallFile(statPath.constData()).split('\n')) {
    if (!line.startsWith(key + ' ')) continue;
    bool ok = false;
    const qint64 value = line.mid(key.size() + 1).trimmed().toLongLong(&ok);
    return ok ? value : 0;
  }
  return 0;
}

// What one group leaves, or -1 when it has no limit there (or no such folder).
qint64 GroupRoom(const QByteArray& folder, bool v2) {
  const qint64 limit = ReadNumber(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
  // "max", no such file, or v1's way of saying no limit (the largest page-aligned number).
  if (limit < 0 || limit >= (qint64(1) << 62)) return -1;
  const qint64 usage = ReadNumber(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
  if (usage < 0) return -1;
  const qint64 cache = Reclaimable(folder + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file");
  return std::max<qint64>(0, limit - std::max<qint64>(0, usage - cache));
}

}  // namespace

qint64 ControlGroupRoomAt(const QByteArray& root) {
  // "0::/path" is the unified (v2) hierarchy; "N:a,memory,b:/path" the v1 memory controller's.
  QByteArray v2Path;
  QByteArray v1Path;
  bool hasV2 = false;
  bool hasV1 = false;
  for (const QByteArray& line : ReadSmallFile((root + "/proc/self/cgroup").constData()).split('\n')) {
    const qsizetype first = line.indexOf(':');
    const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
    if (second < 0) continue;
    const QByteArray controllers = line.mid(first + 1, second - first - 1);
    const QByteArray path = line.mid(second + 1).trimmed();
    if (line.left(first) == "0" && controllers.isEmpty()) {
      v2Path = path;
      hasV2 = true;
    } else if (controllers.split(',').contains("memory")) {
      v1Path = path;
      hasV1 = true;
    }
  }
  qint64 room = -1;
  // The nearest limit on the way to the root counts, and any above it; a path the mount does not
  // show (a container's own group is its mount's root) is passed by.
  const auto walk = [&](QByteArray path, const QByteArray& mount, bool v2) {
    for (;;) {
      const qint64 left = GroupRoom(root + mount + (path == "/" ? QByteArray() : path), v2);
      if (left >= 0) room = room < 0 ? left : std::min(room, left);
      if (path.isEmpty() || path == "/") return;
      path = path.left(std::max<qsizetype>(0, path.lastIndexOf('/')));
    }
  };
  if (hasV1) walk(v1Path, "/sys/fs/cgroup/memory", false);
  if (hasV2) walk(v2Path, "/sys/fs/cgroup", true);
  return room;
}

namespace {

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

MemoryRoom MeasureMemoryRoom() { return {AddressSpaceRoom(), ControlGroupRoomAt(QByteArray()), AvailableRoom()}; }

qint64 AllocatableBytes() {
  const MemoryRoom room = MeasureMemoryRoom();
  qint64 least = std::numeric_limits<qint64>::max() / 4;
  for (const qint64 figure : {room.addressSpace, room.controlGroup, room.available})
    if (figure >= 0) least = std::min(least, figure);
  return least;
}

bool UnderAddressLimit() {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void ShareOneHeapUnderAddressLimit() {
  if (UnderAddressLimit()) ::mallopt(M_ARENA_MAX, 1);
}

bool CanAllocate(qint64 bytes) { return bytes >= 0 && bytes <= AllocatableBytes() - kMargin; }

qint64 GrantableBytes() { return std::max<qint64>(0, AllocatableBytes() - kMargin); }

}  // namespace kv
