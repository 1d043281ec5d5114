// The memory a process can still get, as its limits leave it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <string>
#include <vector>

#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"
#include "support/MemoryLimits.h"

namespace {

using kvtest::InChild;

TEST(MemoryBudget, AnAddressSpaceLimitBoundsWhatCanBeAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  const int code = InChild([] {
    const qint64 before = kv::AllocatableBytes();
    // Room for 300 MiB more than is mapped now, beside what the threads' stacks count for.
    const qint64 used = kvtest::MappedBytes();
    if (used < 0) return 2;
    const rlim_t cap = rlim_t(used + kv::kThreadStacksBytes + 300 * kMiB);
    struct rlimit limit {cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    const kv::MemoryRoom room = kv::MeasureMemoryRoom();
    if (room.addressSpace < 280 * kMiB || room.addressSpace > 300 * kMiB) return 4;
    if (kv::AllocatableBytes() > 300 * kMiB || kv::AllocatableBytes() > before) return 5;
    if (!kv::CanAllocate(100 * kMiB) || kv::CanAllocate(290 * kMiB)) return 6;
    // What it promises is really there.
    try {
      std::vector<char> block(size_t(150 * kMiB), 1);
      if (block.back() != 1) return 7;
    } catch (const std::bad_alloc&) {
      return 8;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// Under an address-space limit, threads made and allocating leave the same room as before them:
// their stacks count as a fixed allowance, and they make no heaps of their own, which would
// reserve 64 MiB of address space each.
TEST(MemoryBudget, ThreadsLeaveTheRoomUnderAnAddressLimitAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps heaps of its own";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  const int code = kvtest::UnderAddressLimit(1024 * kMiB, [] {
    kv::ShareOneHeapUnderAddressLimit();
    const qint64 before = kv::MeasureMemoryRoom().addressSpace;
    if (before < 512 * kMiB) return 2;
    constexpr int kThreads = 8;
    std::atomic<int> allocated = 0;
    std::atomic<bool> release = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 64; ++i) blocks.emplace_back(new char[1024]);
        ++allocated;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    }
    while (allocated < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 during = kv::MeasureMemoryRoom().addressSpace;
    release = true;
    for (std::thread& thread : threads) thread.join();
    return std::abs(during - before) < 4 * kMiB ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
}

TEST(MemoryBudget, WithoutLimitsTheSystemsAvailableMemoryCounts) {
  const kv::MemoryRoom room = kv::MeasureMemoryRoom();
  EXPECT_GT(room.available, 0);
  // Other processes change the figure between two readings; twice it is out of reach.
  EXPECT_LE(kv::AllocatableBytes(), 2 * room.available);
  EXPECT_FALSE(kv::CanAllocate(-1));
  EXPECT_FALSE(kv::CanAllocate(2 * room.available));
  EXPECT_TRUE(kv::CanAllocate(1 << 20));
}

// The control groups' limits as a fake /proc and /sys show them: the groups of
// /proc/self/cgroup, v1 and v2, nested, missing, unlimited, with page cache they can drop.
TEST(MemoryBudget, ControlGroupLimitsOfTheProcessesOwnGroups) {
  constexpr qint64 kMiB = qint64(1) << 20;
  const auto mib = [](qint64 n) { return QByteArray::number(n * kMiB); };
  struct Case {
    const char* name;
    const char* cgroup;                           // /proc/self/cgroup
    std::map<std::string, QByteArray> files;      // under /sys/fs/cgroup
    qint64 room;                                  // in MiB; -1: no limit
  };
  const Case cases[] = {
      {"v2: the group's own limit", "0::/user/app\n",
       {{"user/app/memory.max", mib(400)}, {"user/app/memory.current", mib(100)}}, 300},
      {"v2: a tighter limit above", "0::/user/app\n",
       {{"user/app/memory.max", "max"}, {"user/app/memory.current", mib(100)},
        {"user/memory.max", mib(250)}, {"user/memory.current", mib(200)}}, 50},
      {"v2: page cache that can go is not counted", "0::/app\n",
       {{"app/memory.max", mib(400)}, {"app/memory.current", mib(350)},
        {"app/memory.stat", "anon 100\nfile 300\ninactive_file " + mib(250) + "\n"}}, 300},
      {"v2: no limit anywhere", "0::/app\n", {{"app/memory.max", "max"}, {"app/memory.current", mib(5)}}, -1},
      {"v1: the memory controller's group", "5:cpu,cpuacct:/\n4:memory:/jobs/one\n0::/\n",
       {{"memory/jobs/one/memory.limit_in_bytes", mib(400)}, {"memory/jobs/one/memory.usage_in_bytes", mib(150)},
        {"memory/jobs/one/memory.stat", "cache 9\ntotal_inactive_file " + mib(50) + "\n"},
        {"memory/memory.limit_in_bytes", "9223372036854771712"}, {"memory/memory.usage_in_bytes", mib(3000)}},
       300},
      {"v1: controllers named together", "3:memory,blkio:/a\n",
       {{"memory/a/memory.limit_in_bytes", mib(64)}, {"memory/a/memory.usage_in_bytes", mib(16)}}, 48},
      {"v1: a container sees its own group as the mount's root", "4:memory:/docker/abc\n",
       {{"memory/memory.limit_in_bytes", mib(400)}, {"memory/memory.usage_in_bytes", mib(40)}}, 360},
      {"v1 and v2 together: the smaller", "4:memory:/a\n0::/b\n",
       {{"memory/a/memory.limit_in_bytes", mib(500)}, {"memory/a/memory.usage_in_bytes", mib(0)},
        {"b/memory.max", mib(200)}, {"b/memory.current", mib(0)}}, 200},
      {"over the limit already", "0::/a\n", {{"a/memory.max", mib(100)}, {"a/memory.current", mib(120)}}, 0},
      {"no control groups", "", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString& path, const QByteArray& bytes) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    write(root.path() + "/proc/self/cgroup", c.cgroup);
    for (const auto& [path, bytes] : c.files)
      write(root.path() + "/sys/fs/cgroup/" + QString::fromStdString(path), bytes + "\n");
    const qint64 room = kv::ControlGroupRoomAt(QFile::encodeName(root.path()));
    EXPECT_EQ(room, c.room < 0 ? -1 : c.room * kMiB);
  }
}

// A real control group limit (v1 or v2), where this machine lets the test make a group below
// its own: a child process in a group of 256 MiB is granted less than that, and what a text
// store is granted there really fits, where without the model the kernel would kill it.
TEST(MemoryBudget, AControlGroupLimitBoundsWhatCanBeAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory counts against the group";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  const std::optional<int> code = kvtest::UnderControlGroup(256 * kMiB, [] {
    const kv::MemoryRoom room = kv::MeasureMemoryRoom();
    if (room.controlGroup < 0 || room.controlGroup > 256 * kMiB) return 3;
    if (kv::CanAllocate(256 * kMiB) || kv::GrantableStoreBytes() >= 256 * kMiB) return 4;
    // Grow a store's worth of memory as the model grants it, touching every page.
    kv::StoreGrowth growth;
    std::vector<std::vector<char>> held;
    qint64 granted = 0;
    while (growth.grow(4 * kMiB)) {
      held.emplace_back(size_t(4 * kMiB), char(1));
      granted += 4 * kMiB;
    }
    return granted < 64 * kMiB ? 5 : 0;
  });
  if (!code) GTEST_SKIP() << "cannot make a control group with a memory limit here";
  EXPECT_EQ(*code, 0) << "a child killed by the kernel ends with 100 and more";
}

}  // namespace
