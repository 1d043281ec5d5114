#include "record/UFrmNote.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/Errors.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "platform/PrintedRows.h"
#include "platform/Application.h"
#include "platform/FileName.h"
#include "platform/TextFileReader.h"
#include "platform/TextView.h"
#include "platform/WindowTitle.h"
#include "forms/SaveText.h"

namespace {
// Whether an event to the memo would change its text: typed text, an input method's committed
// text, or any key that does not only move the caret, select or copy.
bool EditsText(const QEvent* event) {
  if (event->type() == QEvent::InputMethod)
    return !static_cast<const QInputMethodEvent*>(event)->commitString().isEmpty();
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
  switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      return false;
    default:
      return true;
  }
}

// Shows that a long load or save is working while the window cannot repaint.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

class TFrmNote::Doing {
 public:
  Doing(TFrmNote* note, Command command) : note_(note) { note->command_ = command; }
  ~Doing() {
    if (!note_) return;
    note_->command_ = Command::Idle;
    if (!note_->waiting_.empty()) QMetaObject::invokeMethod(note_, &TFrmNote::RunWaiting, Qt::QueuedConnection);
  }
  Doing(const Doing&) = delete;
  Doing& operator=(const Doing&) = delete;

 private:
  QPointer<TFrmNote> note_;
};

TFrmNote::TFrmNote(QWidget* owner) : QMdiSubWindow(owner) {
  setObjectName(QStringLiteral("FrmNote"));
  // Opaque, so that a paint stops at the window in front instead of drawing every one below.
  setAutoFillBackground(true);
  setWindowTitle(QStringLiteral("记录文件"));
  setWindowIcon(kv::NoteIcon());
  setFont(kv::SongFont(12));
  Memo = new kv::TextView(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setFont(kv::SongFont(12));
  kv::ConfigureMemo(Memo);
  Memo->setTabChangesFocus(false);
  connect(Memo, &kv::TextView::outOfMemory, this, &TFrmNote::MemoOutOfMemory);
  Memo->installEventFilter(this);
  setWidget(Memo);
  OpenDlg = kv::TextFileDialog(this);
  SaveDlg = kv::TextFileDialog(this);
  resize(400, 260);
}

void TFrmNote::OpenFile() {
  Ask([this] { Open(); });
}

void TFrmNote::Open() {
  OpenDlg.parent = window();
  const std::optional<QString> chosen = kv::Ui().openFileName(OpenDlg);
  if (!chosen) return;
  OpenDlg.initialPath = *chosen;
  const QString path = kv::ChosenFileName(QFileInfo(*chosen).absoluteFilePath());
  kv::OfferRewriteBackup(window(), path);
  StartReading(path);
}

// The file is read on a worker thread, which tells by signals when lines are in and when it has
// ended; the memo shows the first lines as soon as they are in, while the window keeps its old
// text aside. Only a completed read keeps the new text: a cancel, an error or want of memory
// puts the old text back, caret and scroll position too. The window answers throughout, the
// progress dialog kept up to date by a clock.
class TFrmNote::Read : public QObject {
 public:
  Read(TFrmNote* note, const QString& path)
      : QObject(note), path(path), identity(kv::IdentityOfPath(path)), reader(std::make_unique<kv::TextFileReader>(path)) {}

  const QString path;
  // A file changed while it was read differs from this already: its next save asks first.
  const kv::FileIdentity identity;
  std::unique_ptr<kv::TextFileReader> reader;
  bool finished = false;  // the reader has told its end
  std::optional<kv::TextStore> previous;
  kv::TextCursor caret;
  kv::TextCursor anchor;
  int scrolled = 0;
  std::unique_ptr<kv::Progress> progress;
  QTimer tick;
};

void TFrmNote::StartReading(const QString& path) {
  // A file that cannot be opened or held changes nothing.
  auto* read = new Read(this, path);
  read->caret = Memo->caret();
  read->anchor = Memo->anchor();
  read->scrolled = Memo->verticalScrollBar()->value();
  kv::ProgressRequest request;
  request.owner = window();
  request.caption = kv::NoticeCaption();
  request.label = QStringLiteral("正在打开文件：%1").arg(path);
  request.cancelText = QStringLiteral("取消");
  request.maximum = 1000;
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  request.letsEventsRun = false;
  read->progress = kv::Ui().progress(request);
  command_ = Command::Reading;
  read_ = read;
  loadFailure_.clear();
  read->progress->setValue(0);
  connect(&read->tick, &QTimer::timeout, this, &TFrmNote::ShowReadProgress);
  read->tick.start(50);
  ListenToReader();
}

void TFrmNote::ListenToReader() {
  kv::TextFileReader* reader = read_->reader.get();
  read_->finished = false;
  // The reader is the signals' context: a reader given up takes the rest of its signals along.
  connect(reader, &kv::TextFileReader::linesReady, reader, [this, reader] {
    if (read_ && !read_->finished && read_->reader.get() == reader && reader->bytesRead() > 0) TakeReadLines();
  });
  connect(reader, &kv::TextFileReader::finished, reader, [this, reader] {
    if (read_ && read_->reader.get() == reader) ReaderFinished();
  });
  reader->start();
}

// Takes the reader's lines into the memo as they come.
void TFrmNote::TakeReadLines() {
  if (!read_->previous) read_->previous = Memo->takeStore();
  Memo->takeFrom(read_->reader->builder());
  if (!loadFailure_.isEmpty()) EndReading(false, std::make_exception_ptr(kv::Exception(loadFailure_)));
}

void TFrmNote::ReaderFinished() {
  read_->finished = true;
  TakeReadLines();
  if (!read_) return;
  kv::TextFileReader& reader = *read_->reader;
  if (const std::exception_ptr error = reader.error()) return EndReading(false, error);
  if (!reader.misjudged()) return EndReading(true);
  // Not UTF-8 after all, or no text, far into the file: read it again as it turned out to be.
  std::unique_ptr<kv::TextFileReader> again;
  try {
    again = reader.readAgain();
  } catch (...) {
    return EndReading(false, std::current_exception());
  }
  // The finished reader's signal is still being delivered: it goes once that has returned.
  read_->reader.release()->deleteLater();
  read_->reader = std::move(again);
  ListenToReader();
}

void TFrmNote::ShowReadProgress() {
  if (!read_) return;
  const kv::TextFileReader& reader = *read_->reader;
  const qint64 size = reader.size();
  read_->progress->setValue(size > 0 ? int(std::min<qint64>(999, reader.bytesRead() * 1000 / size)) : 0);
  if (read_->progress->wasCanceled()) EndReading(false);
}

void TFrmNote::EndReading(bool completed, std::exception_ptr failure) {
  Read* read = std::exchange(read_, nullptr);
  read->tick.stop();
  read->progress.reset();
  read->reader->cancel();
  if (!completed && read->previous) {
    Memo->setStore(std::move(*read->previous));
    Memo->setCaret(read->anchor);
    Memo->setCaret(read->caret, true);
    Memo->verticalScrollBar()->setValue(read->scrolled);
  }
  // The reader may be in the middle of delivering its signal.
  read->deleteLater();
  command_ = Command::Idle;
  if (!waiting_.empty()) QMetaObject::invokeMethod(this, &TFrmNote::RunWaiting, Qt::QueuedConnection);
  if (failure) return kv::RunHandler([&] { std::rethrow_exception(failure); });
  if (!completed) return;
  encoding_ = read->reader->encoding();
  const bool changed = read->reader->changedWhileRead();
  const QString path = read->path;
  const kv::FileIdentity identity = read->identity;
  kv::RunHandler([&] { ReadCompleted(path, identity, changed); });
}

void TFrmNote::ReadCompleted(const QString& path, const kv::FileIdentity& identity, bool changedWhileRead) {
  fileIdentity_ = identity;
  FileName = path;
  setWindowTitle(kv::LiteralTitle(kv::ShownFileName(path)));
  if (changedWhileRead)
    emit readWhileChanged();
  else
    emit fileBound(path);
  if (encoding_ != kv::TextEncoding::Cp936) {
    if (kv::RecordSink* sink = kv::CurrentRecordSink())
      sink->AddInfo(QStringLiteral("已按UTF-8编码读入文件：%1").arg(kv::ShownFileName(path)));
  }
  if (changedWhileRead) {
    kv::MessageBox(window(),
                   QStringLiteral("文件在读入期间被改变了：%1\n窗口中是已经读入的内容，可能与文件现在的内容不同。").arg(kv::ShownFileName(path)),
                   kv::NoticeCaption(), kv::MsgIcon::Warning);
  }
}

bool TFrmNote::Closing() const {
  return std::any_of(waiting_.begin(), waiting_.end(), [](const Waiting& waiting) { return waiting.closes; });
}

void TFrmNote::Ask(std::function<void()> run, bool closes) {
  if (!Busy()) return run();
  waiting_.push_back({std::move(run), closes});
}

// One command at a time, oldest first; what is asked meanwhile (during another read that one
// starts) waits behind the rest.
void TFrmNote::RunWaiting() {
  QPointer<TFrmNote> alive(this);
  while (alive && command_ == Command::Idle && !waiting_.empty()) {
    const std::function<void()> run = std::move(waiting_.front().run);
    waiting_.erase(waiting_.begin());
    kv::RunHandler(run);
  }
}

// What is typed into the memo while a file is read into it is typed when the read has ended,
// in turn with the commands that wait; moving the caret, selecting and copying work meanwhile.
bool TFrmNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Memo || command_ != Command::Reading || !EditsText(event))
    return QMdiSubWindow::eventFilter(watched, event);
  const std::shared_ptr<QEvent> typed(event->clone());
  Ask([this, typed] { QCoreApplication::sendEvent(Memo, typed.get()); });
  return true;
}

void TFrmNote::MemoOutOfMemory(const QString& message) {
  if (command_ == Command::Reading) {
    loadFailure_ = message;
    return;
  }
  // After the event that met it, which the memo has ended with the text as it was; one box at a
  // time, however many events meet it meanwhile.
  if (memoryBoxDue_) return;
  memoryBoxDue_ = true;
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<TFrmNote>(this), message] {
        kv::ShowErrorBox(message);
        if (self) self->memoryBoxDue_ = false;
      },
      Qt::QueuedConnection);
}

// The text is written from a snapshot of the store, on a worker thread: the file gets the text as
// it was when the save began, whatever happens to the window meanwhile, and the window does not
// close until the save has ended. A file is written back in the encoding it was read in; a name
// chosen in the dialog gets the encoding chosen beside it.
bool TFrmNote::WriteTo(const QString& path, bool nameFromDialog, kv::TextEncoding encoding) {
  const Doing saving(this, Command::Saving);
  std::optional<kv::FileIdentity> written;
  try {
    written = kv::SaveTextFile(window(), path, Memo->store().snapshot(), encoding, nameFromDialog ? kv::FileIdentity() : fileIdentity_);
  } catch (...) {
    // A write that was attempted names the file in the window, even when it failed, so that the
    // next Save tries the same path without a dialog. A rewrite that failed put the old
    // content back, which the window still knows.
    if (nameFromDialog) {
      FileName = path;
      encoding_ = encoding;
      fileIdentity_ = {};
    } else if (fileIdentity_.known()) {
      fileIdentity_ = kv::IdentityOfPath(path);
    }
    throw;
  }
  if (!written) return false;  // a declined question changes nothing
  if (nameFromDialog) {
    FileName = path;
    encoding_ = encoding;
  }
  fileIdentity_ = *written;
  return true;
}

bool TFrmNote::SaveThroughDialog() {
  const std::optional<kv::SaveTextChoice> chosen = kv::ChooseSaveTextName(SaveDlg, window(), encoding_);
  if (!chosen) return false;
  if (!WriteTo(chosen->path, true, chosen->encoding)) return false;
  setWindowTitle(kv::LiteralTitle(kv::ShownFileName(FileName)));
  emit fileBound(FileName);
  return true;
}

void TFrmNote::SaveFile() {
  Ask([this] { Save(); });
}

void TFrmNote::Save() {
  if (!FileName.isEmpty()) {
    if (WriteTo(FileName, false, encoding_)) emit fileBound(FileName);
    return;
  }
  SaveThroughDialog();
}

void TFrmNote::SaveFileAs() {
  Ask([this] { SaveThroughDialog(); });
}

void TFrmNote::CloseFile() { close(); }

void TFrmNote::closeEvent(QCloseEvent* event) {
  // A file is still being written from it: the save's progress dialog keeps the user from
  // asking, and the program's own close must not cut the save short.
  if (command_ == Command::Saving) {
    event->ignore();
    return;
  }
  if (command_ != Command::Closing && Busy()) {
    Ask(
        [this] {
          const Doing closing(this, Command::Closing);
          close();
        },
        true);
    event->ignore();
    return;
  }
  FormClose();
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted()) emit closedByUser();
}

// Every close frees the window at once, text and all, without a question.
void TFrmNote::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

QStringList TFrmNote::PrintedLines(kv::PrinterDevice& printer) {
  // The text starts at x = 10 of the printable area.
  QStringList lines = kv::PrintedRows(Memo->store(), printer.canvasFont(), printer.canvasDevice(), printer.printableWidth() - 10);
  // The empty remainder after a final line break is no line of its own.
  if (kv::MemoAtLineStart(Memo) && !lines.isEmpty()) lines.removeLast();
  return lines;
}

void TFrmNote::PrintFile() {
  Ask([this] { Print(); });
}

void TFrmNote::Print() {
  const Doing printing(this, Command::Printing);
  std::unique_ptr<kv::PrinterDevice> printer = kv::Ui().defaultPrinter();
  if (!printer) throw kv::EPrinter(QStringLiteral("There is no default printer currently selected"));
  BusyCursor busy;
  const QStringList lines = PrintedLines(*printer);
  printer->setTitle(kv::ShownTitle(windowTitle()));
  printer->beginDoc();
  const int pageHeight = printer->physicalPageHeight();
  int y = 10;
  for (const QString& line : lines) {
    printer->textOut(10, y, line);
    const int height = printer->textHeight(QStringLiteral("A"));
    y += height;
    if (y >= pageHeight - height) {
      y = 10;
      printer->newPage();
    }
  }
  printer->endDoc();
}

void TFrmNote::AppendLine(const QString& item) { AppendLines({item}); }

void TFrmNote::AppendLines(const QStringList& items) {
  Ask([this, items] { kv::MemoAddLines(Memo, items); });
}

void TFrmNote::AppendRecord(const QString& header, const kv::TextStore& body, const QString& separator) {
  // What waits for a read waits as a copy of its text.
  if (Busy()) return AppendLines({header, body.text(), separator});
  Memo->appendRecord(header, body, separator);
}
