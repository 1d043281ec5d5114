// The set-up scripts' package commands wait while another package manager holds the package
// system: scripts/apt.sh run by bash against a stand-in apt-get that reports the lock of the
// package lists held a given number of times. The wait is measured on a stand-in clock (a file of
// milliseconds that each try and each pause move on), so how many tries fit does not depend on
// how busy the machine is.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const char kLockHeld[] = "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)";

struct AptRun {
  int exitCode = -1;
  QString out, err;
  QStringList calls;  // DEBIAN_FRONTEND and the arguments of each apt-get call
};

enum class Clock { StandIn, Real };
constexpr int kPauseMs = 1000;  // a pause between tries on the stand-in clock

// Sources scripts/apt.sh and runs `commands` with apt-get answering as `aptBody` says after the
// lock has been reported `locked` times; each of its tries takes `tryMs` on the stand-in clock.
AptRun RunWithStandIn(int locked, const QString& aptBody, const QString& commands, Clock clock = Clock::StandIn,
                      int tryMs = 0) {
  AptRun run;
  QTemporaryDir dir;
  QFile apt(dir.filePath("apt-get"));
  EXPECT_TRUE(apt.open(QIODevice::WriteOnly));
  apt.write(QStringLiteral("#!/bin/sh\n"
                           "n=$(cat '%1/count' 2>/dev/null || echo 0); n=$((n + 1)); echo $n > '%1/count'\n"
                           "echo $(($(cat '%1/clock') + %5)) > '%1/clock'\n"
                           "echo \"$DEBIAN_FRONTEND $*\" >> '%1/calls'\n"
                           "if [ $n -le %2 ]; then echo '%3' >&2; exit 100; fi\n"
                           "%4\n")
                .arg(dir.path())
                .arg(locked)
                .arg(QString::fromLatin1(kLockHeld), aptBody)
                .arg(tryMs)
                .toLocal8Bit());
  apt.close();
  apt.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcess bash;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", dir.path() + ":" + env.value("PATH"));
  bash.setProcessEnvironment(env);
  // As root, without sudo, whoever runs the test.
  QFile clockFile(dir.filePath("clock"));
  EXPECT_TRUE(clockFile.open(QIODevice::WriteOnly) && clockFile.write("0\n") == 2);
  clockFile.close();
  const QString standInClock = QStringLiteral("kv_apt_now_ms() { cat '%1/clock'; }; "
                                              "kv_apt_pause() { echo $(($(kv_apt_now_ms) + %2)) > '%1/clock'; }; ")
                                   .arg(dir.path())
                                   .arg(kPauseMs);
  bash.start("bash", {"-c", QStringLiteral("set -euo pipefail; source '" KV_SOURCE_DIR "/scripts/apt.sh'; "
                                           "kv_sudo=(); kv_apt_retry=0.05; %1%2")
                                .arg(clock == Clock::StandIn ? standInClock : QString(), commands)});
  EXPECT_TRUE(bash.waitForFinished(60000));
  run.exitCode = bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1;
  run.out = QString::fromLocal8Bit(bash.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(bash.readAllStandardError());
  QFile calls(dir.filePath("calls"));
  if (calls.open(QIODevice::ReadOnly))
    run.calls = QString::fromLocal8Bit(calls.readAll()).split('\n', Qt::SkipEmptyParts);
  return run;
}

}  // namespace

TEST(AptWait, TheUpdateIsTriedAgainWhileTheListsAreLocked) {
  const QString waiting = QStringLiteral("Another package manager is updating the package lists; waiting up to %1 s for it.\n");
  struct Case {
    const char* name;
    int wait;  // kv_apt_wait, seconds
    int locked;
    const char* aptBody;
    int tryMs;  // how long each try takes
    int exitCode;
    int calls;
    QString out, err;
  };
  const Case cases[] = {
      {"free", 600, 0, "exit 0", 0, 0, 1, "", ""},
      {"locked twice", 600, 2, "exit 0", 0, 0, 3, waiting.arg(600), ""},
      {"apt's own output is passed on", 600, 1, "echo 'W: a warning'; exit 0", 0, 0, 2,
       waiting.arg(600) + "W: a warning\n", ""},
      // Not a lock: no second try, apt's message on the error output.
      {"another failure", 600, 0, "echo 'E: Failed to fetch' >&2; exit 100", 0, 1, 1, "", "E: Failed to fetch\n"},
      // Tried at 0, 1, 2 and 3 s; at 3 s the wait is over.
      {"held past the wait", 3, 1000, "exit 0", 0, 1, 4, waiting.arg(3), QString::fromLatin1(kLockHeld) + "\n"},
      // Tries of 0.6 s: the third ends at 3.8 s, past the wait, though it began within it.
      {"slow tries held past the wait", 3, 1000, "exit 0", 600, 1, 3, waiting.arg(3),
       QString::fromLatin1(kLockHeld) + "\n"},
      {"slow tries, freed within the wait", 3, 2, "exit 0", 600, 0, 3, waiting.arg(3), ""},
  };
  for (const Case& c : cases) {
    const AptRun run = RunWithStandIn(c.locked, c.aptBody, QStringLiteral("kv_apt_wait=%1; kv_apt_update").arg(c.wait),
                                      Clock::StandIn, c.tryMs);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
    EXPECT_EQ(run.calls.size(), c.calls) << c.name;
    for (const QString& call : run.calls)
      EXPECT_EQ(call, QStringLiteral("noninteractive -o DPkg::Lock::Timeout=%1 update -qq").arg(c.wait)) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

TEST(AptWait, InstallAndPurgeWaitForTheDpkgLock) {
  const AptRun run = RunWithStandIn(0, "exit 0", "kv_apt_get install -y -qq xchm; kv_apt_wait=30; kv_apt_get purge -y x");
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.calls, QStringList({"noninteractive -o DPkg::Lock::Timeout=600 install -y -qq xchm",
                                    "noninteractive -o DPkg::Lock::Timeout=30 purge -y x"}));
}

// On the real clock the wait ends too: the script's own clock and pause work.
TEST(AptWait, TheRealClockEndsTheWait) {
  const AptRun run = RunWithStandIn(1000, "exit 0", "kv_apt_wait=1; kv_apt_update", Clock::Real);
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  EXPECT_GE(run.calls.size(), 1);
  EXPECT_EQ(run.err, QString::fromLatin1(kLockHeld) + "\n");
}
