#pragma once
// Waiting in a test for what the event loop or a worker brings about. It answers false once the
// time is up, so the caller fails the test with ASSERT_TRUE(WaitFor(...)): Qt's QTRY_* macros
// return quietly from a GoogleTest test on a timeout, and a fixed pause is either too long or, on
// a busy machine, too short.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kvtest {

// Runs the events (deleting what was deleted later) until done() holds or timeoutMs has passed.
template <typename Done>
[[nodiscard]] bool WaitFor(Done&& done, int timeoutMs = 10000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!done()) QThread::msleep(5);
  }
  return true;
}

}  // namespace kvtest
