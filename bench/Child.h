#pragma once
// What the programs timed as whole processes share: the clock that kv_procbench started them
// by, waiting until a widget has been painted, and the one line they report before exiting.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace kvbench {

inline qint64 MonotonicNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The driver's clock reading just before it started this process (KV_T0), or now.
inline qint64 ProcessStartNs() {
  const char* t0 = std::getenv("KV_T0");
  return t0 ? std::strtoll(t0, nullptr, 10) : MonotonicNs();
}

inline void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // The offscreen platform says this of every window it shows.
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs before QApplication: the platform the driver chose, offscreen otherwise.
inline void PrepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  qInstallMessageHandler(QuietMessages);
}

// Sees the paint of the widget or of anything inside it: a window wholly covered by its
// children is never painted itself.
class PaintProbe final : public QObject {
 public:
  explicit PaintProbe(QWidget* widget) : widget_(widget) { qApp->installEventFilter(this); }
  ~PaintProbe() override { qApp->removeEventFilter(this); }
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w == widget_ || widget_->isAncestorOf(w)) painted = true;
    }
    return false;
  }

 private:
  QWidget* widget_;
};

// Processes events until the widget has been painted on screen (the offscreen backing store
// counts), then once more so that the paint has finished.
inline bool WaitPainted(QWidget* widget) {
  PaintProbe probe(widget);
  QElapsedTimer timer;
  timer.start();
  while (!probe.painted && timer.elapsed() < 60'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return probe.painted;
}

// "elapsed_ns=… extra=…" on standard output, then the process ends without tearing down, so the
// driver's wait4 sees the peak memory of the work itself.
[[noreturn]] inline void ReportAndExit(qint64 elapsedNs, const char* extra = "") {
  std::printf("elapsed_ns=%lld %s\n", static_cast<long long>(elapsedNs), extra);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace kvbench
