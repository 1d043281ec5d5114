#pragma once
// Waits for something that happens on another thread or in the event loop, letting events run
// meanwhile. The result is whether it happened in time, so that a test asserts on it and fails
// on a timeout: ASSERT_TRUE(kvtest::WaitUntil([&] { return ...; })).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace kvtest {

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
}

}  // namespace kvtest
