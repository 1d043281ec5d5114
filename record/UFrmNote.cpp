#include "record/UFrmNote.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>

#include <optional>
#include <utility>

#include "core/Errors.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "platform/Application.h"
#include "platform/Background.h"
#include "platform/TextFile.h"
#include "platform/TextFileReader.h"
#include "platform/TextView.h"
#include "platform/WindowTitle.h"
#include "forms/SaveText.h"

namespace {
// Shows that a long load or save is working while the window cannot repaint.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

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
  setWidget(Memo);
  OpenDlg = kv::TextFileDialog(this);
  SaveDlg = kv::TextFileDialog(this);
  resize(400, 260);
}

void TFrmNote::OpenFile() {
  OpenDlg.parent = window();
  const std::optional<QString> chosen = kv::Ui().openFileName(OpenDlg);
  if (!chosen) return;
  OpenDlg.initialPath = *chosen;
  const QString path = QFileInfo(*chosen).absoluteFilePath();
  if (Load(path)) {
    FileName = path;
    setWindowTitle(kv::LiteralTitle(path));
  }
}

// The file is read on a worker thread; the memo shows its first lines as soon as they are in,
// while the window keeps its old text aside. Only a completed read keeps the new text: a
// cancel, an error or want of memory puts the old text back, caret and scroll position too.
bool TFrmNote::Load(const QString& path) {
  kv::TextFileReader reader(path);  // a file that cannot be opened or held changes nothing
  std::optional<kv::TextStore> previous;
  const kv::TextCursor caret = Memo->caret();
  const kv::TextCursor anchor = Memo->anchor();
  const int scrolled = Memo->verticalScrollBar()->value();
  QString failure;
  const QMetaObject::Connection watch =
      connect(Memo, &kv::TextView::outOfMemory, this, [&failure](const QString& message) { failure = message; });
  auto restore = [&] {
    disconnect(watch);
    if (!previous) return;
    Memo->setStore(std::move(*previous));
    Memo->setCaret(anchor);
    Memo->setCaret(caret, true);
    Memo->verticalScrollBar()->setValue(scrolled);
  };
  kv::ProgressRequest request;
  request.owner = window();
  request.caption = kv::NoticeCaption();
  request.label = QStringLiteral("正在打开文件：%1").arg(path);
  request.cancelText = QStringLiteral("取消");
  request.maximum = 1000;
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  std::unique_ptr<kv::Progress> progress = kv::Ui().progress(request);
  progress->setValue(0);
  QPointer<TFrmNote> alive(this);
  loading_ = true;
  struct Loaded {
    QPointer<TFrmNote>& note;
    ~Loaded() {
      if (note) note->loading_ = false;
    }
  } loaded{alive};
  for (bool finished = false; !finished;) {
    // Until the first lines are in, look often, so that they are shown as soon as they are read.
    finished = reader.waitFinished(previous ? 20 : 1);
    if (reader.bytesRead() > 0 || finished) {
      if (!previous) previous = Memo->takeStore();
      Memo->takeFrom(reader.builder());
    }
    if (!failure.isEmpty()) break;
    if (finished) break;
    const qint64 size = reader.size();
    const int permille = size > 0 ? int(std::min<qint64>(999, reader.bytesRead() * 1000 / size)) : 0;
    // Until the dialog is due the program goes on answering; the window itself takes no
    // command meanwhile (Loading()), and once the dialog is up it is modal.
    if (!progress->isShown()) QCoreApplication::processEvents();
    progress->setValue(permille);
    if (!alive) return false;
    if (progress->wasCanceled()) {
      reader.cancel();
      restore();
      return false;
    }
  }
  progress.reset();
  if (!failure.isEmpty()) {
    restore();
    throw kv::Exception(failure);
  }
  if (const std::exception_ptr error = reader.error()) {
    restore();
    std::rethrow_exception(error);
  }
  disconnect(watch);
  return true;
}

bool TFrmNote::WriteTo(const QString& path, bool nameFromDialog) {
  const QString text = kv::MemoText(Memo);
  if (!kv::ConfirmSavingText(window(), text)) return false;
  // Once the write is attempted the window names the file, even when the write fails, so that
  // the next Save tries the same path without a dialog; a declined question changes nothing.
  if (nameFromDialog) FileName = path;
  kv::RunInBackground(window(), QStringLiteral("正在保存文件：%1").arg(path), [&] { kv::WriteTextFile(path, text); });
  return true;
}

bool TFrmNote::SaveThroughDialog() {
  const std::optional<QString> chosen = kv::ChooseSaveName(SaveDlg, window());
  if (!chosen) return false;
  if (!WriteTo(*chosen, true)) return false;
  setWindowTitle(kv::LiteralTitle(FileName));
  return true;
}

void TFrmNote::SaveFile() {
  if (!FileName.isEmpty()) {
    WriteTo(FileName, false);
    return;
  }
  SaveThroughDialog();
}

void TFrmNote::SaveFileAs() { SaveThroughDialog(); }

void TFrmNote::CloseFile() { close(); }

void TFrmNote::closeEvent(QCloseEvent* event) {
  if (loading_) {  // a file is still being read into it: it closes once that is done or cancelled
    event->ignore();
    return;
  }
  FormClose();
  QMdiSubWindow::closeEvent(event);
}

// Every close frees the window at once, text and all, without a question.
void TFrmNote::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

QStringList TFrmNote::DisplayedLines() {
  QStringList lines = Memo->displayedLines();
  // The empty remainder after a final line break is no line of its own.
  if (kv::MemoAtLineStart(Memo) && !lines.isEmpty()) lines.removeLast();
  return lines;
}

void TFrmNote::PrintFile() {
  std::unique_ptr<kv::PrinterDevice> printer = kv::Ui().defaultPrinter();
  if (!printer) throw kv::EPrinter(QStringLiteral("There is no default printer currently selected"));
  const QStringList lines = DisplayedLines();
  BusyCursor busy;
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

void TFrmNote::AppendLine(const QString& item) { kv::MemoAddLine(Memo, item); }

void TFrmNote::AppendText(const kv::TextStore& item) {
  // A window being loaded takes record output its own way.
  if (Loading()) AppendLine(item.text());
  else Memo->appendLine(item);
}
