#include "record/UFrmNote.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

#include "core/Errors.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "platform/TextFile.h"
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
  Memo = new QPlainTextEdit(this);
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
  {
    BusyCursor busy;
    QString text = kv::ReadTextFile(path);
    kv::AdaptWrapToText(Memo, text);
    Memo->setPlainText(kv::ShareParagraphs(std::move(text)));  // moved: one copy of a large file
    kv::MarkParagraphLines(Memo, 0);
  }
  FileName = path;
  setWindowTitle(kv::LiteralTitle(path));
}

bool TFrmNote::WriteTo(const QString& path, bool nameFromDialog) {
  const QString text = kv::MemoText(Memo);
  if (!kv::ConfirmSavingText(window(), text)) return false;
  // Once the write is attempted the window names the file, even when the write fails, so that
  // the next Save tries the same path without a dialog; a declined question changes nothing.
  if (nameFromDialog) FileName = path;
  BusyCursor busy;
  kv::WriteTextFile(path, text);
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
  FormClose();
  QMdiSubWindow::closeEvent(event);
}

// Every close frees the window at once, text and all, without a question.
void TFrmNote::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

QStringList TFrmNote::DisplayedLines() const {
  // Laid out afresh at the memo's current width, so hidden or never-painted text wraps too.
  const QTextDocument* doc = Memo->document();
  const qreal width = qMax<qreal>(1, Memo->viewport()->width() - 2 * doc->documentMargin());
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(Memo->wordWrapMode());
  QStringList lines;
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    if (text.isEmpty()) {
      lines << text;
      continue;
    }
    QTextLayout layout(text, Memo->font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString shown = text.mid(line.textStart(), line.textLength());
      if (shown.endsWith(QChar::LineSeparator)) shown.chop(1);  // a line break within the paragraph
      lines << shown;
    }
    layout.endLayout();
  }
  // The empty remainder after a final line break is no line of its own.
  if (kv::MemoAtLineStart(Memo)) lines.removeLast();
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
