#pragma once
// Running part of a test in a forked child: as another user, under limits, or to be killed.
#include <QByteArray>

#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Runs fn in a forked child and returns what it reports.
inline QByteArray InChild(const std::function<QByteArray()>& fn) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    const QByteArray report = fn();
    [[maybe_unused]] const ssize_t written = ::write(channel[1], report.constData(), report.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  QByteArray report;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

// Drops every privilege to become the user (a child's first step); false when it cannot.
inline bool BecomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
}

}  // namespace kvtest
