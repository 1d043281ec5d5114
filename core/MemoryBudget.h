#pragma once
// How much more memory this process can really get, so that a large text is refused before its
// big allocations instead of failing half-way: the kernel may allow far less than the machine
// has (an address-space limit, a control group's limit), and a failed allocation inside the
// toolkit's text classes cannot be recovered.
#include <QByteArray>

namespace kv {

struct MemoryRoom {
  qint64 addressSpace;  // what the address-space limit (RLIMIT_AS) leaves (see kThreadStacksBytes); -1: no limit
  qint64 controlGroup;  // what the process's control groups leave (v1 or v2); -1: no limit
  qint64 available;     // the system's MemAvailable; -1: unknown
};
MemoryRoom MeasureMemoryRoom();

// What the memory limits of the process's control groups leave, read under root ("" for the
// real /proc and /sys): the groups named in /proc/self/cgroup, the v1 memory controller's
// memory.limit_in_bytes under /sys/fs/cgroup/memory and the unified hierarchy's memory.max under
// /sys/fs/cgroup, each group and those above it; their usage less the page cache they can drop
// at once. -1: no limit.
qint64 ControlGroupRoomAt(const QByteArray& root);

// What the threads' stacks count for in the address space used, however many threads there
// are at the moment (up to that much): the same room for the same program, file and limit.
inline constexpr qint64 kThreadStacksBytes = qint64(128) << 20;

// The smallest of the known figures of MeasureMemoryRoom(), or a large number when none is known.
qint64 AllocatableBytes();

// Under an address-space limit, has every thread allocate from one heap, called at the start
// before any thread is made. Otherwise the C library gives threads heaps of their own, each
// reserving 64 MiB of address space or more as it is made, and how many there are depends on
// how threads happened to meet: the room left, and so whether a large file fits, would differ
// from one start to the next by hundreds of MiB. Without such a limit reserving costs nothing.
void ShareOneHeapUnderAddressLimit();
// The process runs under an address-space limit (and so, from the start, on one heap).
bool UnderAddressLimit();

// Whether bytes more can be allocated and still leave a margin for the program to go on.
bool CanAllocate(qint64 bytes);
// The most CanAllocate grants now.
qint64 GrantableBytes();

}  // namespace kv
