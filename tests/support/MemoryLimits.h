#pragma once
// Runs a check in a child process under a memory limit that must not reach the other tests: an
// address-space limit (setrlimit), or a control group of its own below the test's (v1 memory
// controller or v2 memory.max) where the machine lets the test make one. The child's exit code
// is the result; a child the kernel killed gives 100 plus the signal.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace kvtest {

template <class Check>
int InChild(Check check) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int code = check();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The address space the process maps now.
inline qint64 MappedBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  long long pages = 0;
  const bool read = statm && std::fscanf(statm, "%lld", &pages) == 1;
  if (statm) std::fclose(statm);
  return read ? qint64(pages) * ::sysconf(_SC_PAGESIZE) : -1;
}

// The child may map room bytes more than it has mapped when it starts.
template <class Check>
int UnderAddressLimit(qint64 room, Check check) {
  return InChild([&]() -> int {
    const qint64 used = MappedBytes();
    if (used < 0) return 90;
    const rlim_t cap = rlim_t(used + room);
    const struct rlimit limit {cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return 91;
    return check();
  });
}

// The child runs in a new group below the test's own, limited to limit bytes; nothing (no
// value) where no such group can be made or limited here.
template <class Check>
std::optional<int> UnderControlGroup(qint64 limit, Check check) {
  QByteArray own;
  bool v2 = false;
  QFile cgroup(QStringLiteral("/proc/self/cgroup"));
  if (!cgroup.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : cgroup.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split(':');
    if (parts.size() < 3) continue;
    if (parts[1].split(',').contains("memory")) {
      own = "/sys/fs/cgroup/memory" + parts[2];
      v2 = false;
    } else if (parts[0] == "0" && parts[1].isEmpty() && own.isEmpty()) {
      own = "/sys/fs/cgroup" + parts[2];
      v2 = true;
    }
  }
  if (own.isEmpty()) return std::nullopt;
  const QString group = QString::fromLocal8Bit(own) + "/kelvora-test-" + QString::number(::getpid());
  if (!QDir().mkdir(group)) return std::nullopt;
  const auto put = [&](const char* name, const QByteArray& value) {
    QFile file(group + "/" + name);
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size() && file.flush();
  };
  const QByteArray bytes = QByteArray::number(limit);
  // v1: the limit with swap may not be below the limit without it.
  const bool limited = v2 ? put("memory.max", bytes)
                          : put("memory.limit_in_bytes", bytes) && (put("memory.memsw.limit_in_bytes", bytes) || true);
  std::optional<int> code;
  if (limited) {
    code = InChild([&]() -> int {
      if (!put("cgroup.procs", QByteArray::number(::getpid()))) return 92;
      return check();
    });
  }
  // The child has ended; the group is empty and can go.
  QDir().rmdir(group);
  return code;
}

}  // namespace kvtest
