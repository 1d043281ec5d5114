// Opening a code page 936 file, as a whole process so that its peak memory can be measured:
//   kv_open kelvora FILE   the program: every form created, TFrmNote::OpenFile into the record
//                          window through the file dialog, until the window has been repainted
//   kv_open kelvora-load FILE  the same open, seen as a user sees it: the time from the open call
//                          to the first paint of the memo showing text, to the whole file
//                          indexed, and the longest gap between the ticks of a zero-interval
//                          timer of the window's thread meanwhile (the longest time the
//                          window's thread could not run a timer) and of a key press injected
//                          every 5 ms from another thread as the window system would deliver
//                          it (the longest time a key waited to be answered)
//   kv_open floor FILE     read the file, ucnv_toUChars, setPlainText into a bare QPlainTextEdit
//                          of the record window's size and font in an MDI area, repainted
//   kv_open memo-floor FILE  the same editor with the settings of the program's memos
//                          (kv::ConfigureMemo): with its scroll bar always shown the editor need
//                          not lay out the whole text to learn whether it needs one
#include <unicode/ucnv.h>

#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QInputDevice>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "BenchUi.h"
#include "Child.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "core/MemoryBudget.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"

namespace {

QByteArray Extra(const QPlainTextEdit* memo) {
  return "blocks=" + QByteArray::number(memo->document()->blockCount()) +
         " chars=" + QByteArray::number(memo->document()->characterCount());
}

QByteArray Extra(const kv::TextView* memo) { return "lines=" + QByteArray::number(memo->store().lineCount()); }

// Times the end of the memo's first paint that shows text: the paint is delivered from inside
// the filter so that the time taken includes drawing it.
class FirstTextPaint final : public QObject {
 public:
  explicit FirstTextPaint(kv::TextView* memo) : memo_(memo) { memo->viewport()->installEventFilter(this); }
  qint64 doneNs = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || doneNs != 0 || inside_) return false;
    const kv::TextStore& store = memo_->store();
    if (store.lineCount() < 2 && store.lineLength(0) == 0) return false;
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);
    inside_ = false;
    doneNs = kvbench::MonotonicNs();
    return true;
  }

 private:
  kv::TextView* memo_;
  bool inside_ = false;
};

// Presses a key no widget uses every 5 ms, addressed to no window so that it goes to the one
// with the focus (the progress dialog once it is shown), and takes how long each waited until
// the application saw it.
class KeyProbe final : public QObject {
 public:
  KeyProbe() {
    QInputDevice::primaryKeyboard();  // made here: the injecting thread must not create it
    qApp->installEventFilter(this);
    thread_ = std::thread([this] {
      for (int serial = 0; !stop_; ++serial) {
        {
          std::lock_guard lock(mutex_);
          sent_.push_back(kvbench::MonotonicNs());
        }
        // The serial rides in the key's text, so that a press the toolkit drops is no puzzle.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            nullptr, QEvent::KeyPress, kKey, Qt::NoModifier, QString::number(serial));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~KeyProbe() override { stopNow(); }
  void stopNow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    qApp->removeEventFilter(this);
  }
  qint64 sent() {
    std::lock_guard lock(mutex_);
    return qint64(sent_.size());
  }
  qint64 longestNs = 0;
  qint64 answered = 0;
  qint64 dropped = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != kKey) return false;
    const qint64 now = kvbench::MonotonicNs();
    const qsizetype serial = key->text().toLongLong();
    std::lock_guard lock(mutex_);
    // One press reaches the focus widget and then each parent; the first sighting counts.
    if (serial < qsizetype(sent_.size()) && serial >= next_) {
      // Earlier presses never seen were dropped by the toolkit meanwhile: keys held while the
      // progress dialog was not shown yet are discarded once it is (their window is blocked
      // then). They count as waiting until now, at the most.
      longestNs = std::max(longestNs, now - sent_[size_t(next_)]);
      dropped += serial - next_;
      next_ = serial + 1;
      ++answered;
    }
    return true;  // nobody else needs it
  }

 private:
  static constexpr int kKey = Qt::Key_F35;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<qint64> sent_;
  qsizetype next_ = 0;
  std::thread thread_;
};

// Every form created, the main window shown, its first record window painted; nullptr if not.
TFrmNote* ShownRecordWindow() {
  kv::CreateForms();
  FrmMain->showMaximized();
  TFrmNote* note = FrmMain->FindRecordWindow();
  return note && kvbench::WaitPainted(note->Memo->viewport()) ? note : nullptr;
}

int RunKelvoraLoad(const QString& path) {
  kvbench::BenchUi ui;
  ui.openPath = path;
  TFrmNote* note = ShownRecordWindow();
  if (!note) return 3;
  // A key addressed to no window goes to the focus window; none is active until the window
  // system's activation has been handled.
  FrmMain->activateWindow();
  QElapsedTimer waited;
  waited.start();
  while (!QGuiApplication::focusWindow() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!QGuiApplication::focusWindow()) return 5;
  FirstTextPaint firstPaint(note->Memo);
  QTimer ticker;
  ticker.setInterval(0);
  qint64 lastTick = 0;
  qint64 longestGap = 0;
  qint64 ticks = 0;
  const qint64 start = kvbench::MonotonicNs();
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = kvbench::MonotonicNs();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
    ++ticks;
  });
  ticker.start();
  lastTick = start;
  KeyProbe keys;
  note->OpenFile();
  while (note->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 loaded = kvbench::MonotonicNs();
  // The wait after the last chunk until the read has ended counts too.
  longestGap = std::max(longestGap, loaded - lastTick);
  ticker.stop();
  // Keys pressed during the load and not yet answered are answered now, at the earliest.
  QApplication::processEvents();
  keys.stopNow();
  if (ui.boxes != 0 || firstPaint.doneNs == 0) return 4;
  const QByteArray extra = Extra(note->Memo) + " first_screen_ms=" +
                           QByteArray::number(double(firstPaint.doneNs - start) / 1e6, 'f', 2) +
                           " longest_gap_ms=" + QByteArray::number(double(longestGap) / 1e6, 'f', 2) +
                           " ticks=" + QByteArray::number(ticks) + " longest_key_wait_ms=" +
                           QByteArray::number(double(keys.longestNs) / 1e6, 'f', 2) +
                           " keys=" + QByteArray::number(keys.answered) + " keys_dropped=" +
                           QByteArray::number(keys.dropped) + " keys_sent=" + QByteArray::number(keys.sent()) + " from_process_start_ms=" +
                           QByteArray::number(double(loaded - kvbench::ProcessStartNs()) / 1e6, 'f', 1);
  kvbench::ReportAndExit(loaded - start, extra.constData());
}

int RunKelvora(const QString& path) {
  kvbench::BenchUi ui;
  ui.openPath = path;
  TFrmNote* note = ShownRecordWindow();
  if (!note) return 3;
  const qint64 start = kvbench::MonotonicNs();
  note->OpenFile();
  while (note->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!kvbench::WaitPainted(note->Memo->viewport()) || ui.boxes != 0) return 4;
  const qint64 elapsed = kvbench::MonotonicNs() - start;
  kvbench::ReportAndExit(elapsed, Extra(note->Memo).constData());
}

int RunFloor(const QString& path, bool memoSettings) {
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  auto* edit = new QPlainTextEdit;
  edit->setFont(kv::SongFont(12));
  if (memoSettings) kv::ConfigureMemo(edit);
  QMdiSubWindow* sub = area->addSubWindow(edit);
  sub->resize(400, 260);
  window.showMaximized();
  if (!kvbench::WaitPainted(edit->viewport())) return 3;

  const qint64 start = kvbench::MonotonicNs();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 5;
  const QByteArray bytes = file.readAll();
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("GBK", &error);
  QString text(bytes.size(), Qt::Uninitialized);
  const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                       bytes.constData(), int32_t(bytes.size()), &error);
  if (U_FAILURE(error)) return 6;
  ucnv_close(converter);
  text.truncate(length);
  edit->setPlainText(text);
  if (!kvbench::WaitPainted(edit->viewport())) return 4;
  const qint64 elapsed = kvbench::MonotonicNs() - start;
  kvbench::ReportAndExit(elapsed, Extra(edit).constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_open kelvora|kelvora-load|floor|memo-floor FILE\n");
    return 2;
  }
  kvbench::PrepareEnvironment();
  kv::ShareOneHeapUnderAddressLimit();
  QApplication app(argc, argv);
  kv::InstallFonts();
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "kelvora") == 0) return RunKelvora(path);
  if (std::strcmp(argv[1], "kelvora-load") == 0) return RunKelvoraLoad(path);
  if (std::strcmp(argv[1], "floor") == 0) return RunFloor(path, false);
  if (std::strcmp(argv[1], "memo-floor") == 0) return RunFloor(path, true);
  return 2;
}
