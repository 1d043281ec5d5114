// The memory a process can still get, as its limits leave it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "core/MemoryBudget.h"

namespace {

// Runs check in a child process (limits set there do not reach the test) and returns its exit code.
template <class Check>
int InChild(Check check) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(check());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(MemoryBudget, AnAddressSpaceLimitBoundsWhatCanBeAllocated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory without regard to address-space limits";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  const int code = InChild([] {
    const qint64 before = kv::AllocatableBytes();
    // Room for 300 MiB more than is mapped now.
    const qint64 used = [] {
      FILE* statm = std::fopen("/proc/self/statm", "r");
      long long pages = 0;
      if (!statm || std::fscanf(statm, "%lld", &pages) != 1) return qint64(-1);
      std::fclose(statm);
      return qint64(pages) * ::sysconf(_SC_PAGESIZE);
    }();
    if (used < 0) return 2;
    struct rlimit limit {rlim_t(used + 300 * kMiB), rlim_t(used + 300 * kMiB)};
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

TEST(MemoryBudget, WithoutLimitsTheSystemsAvailableMemoryCounts) {
  const kv::MemoryRoom room = kv::MeasureMemoryRoom();
  EXPECT_GT(room.available, 0);
  // Other processes change the figure between two readings; twice it is out of reach.
  EXPECT_LE(kv::AllocatableBytes(), 2 * room.available);
  EXPECT_FALSE(kv::CanAllocate(-1));
  EXPECT_FALSE(kv::CanAllocate(2 * room.available));
  EXPECT_TRUE(kv::CanAllocate(1 << 20));
}

}  // namespace
