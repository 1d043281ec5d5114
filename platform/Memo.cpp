#include "platform/Memo.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/Application.h"
#include "platform/TextView.h"
#include "platform/Ui.h"

namespace kv {

void ConfigureMemo(QPlainTextEdit* memo) {
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tabs are text in a memo; Tab moves the focus on.
  memo->setTabChangesFocus(true);
}

bool MemoAtLineStart(const QPlainTextEdit* memo) {
  const QTextDocument* doc = memo->document();
  const QTextBlock last = doc->lastBlock();
  return last.length() <= 1;  // an empty last block: empty text, or text ending in a line break
}

namespace {
// Text beyond this many characters goes in piece by piece behind a progress bar: a memo takes
// a few microseconds a line, so a record of millions of lines would freeze the window.
constexpr qsizetype kLargeAppend = 4 << 20;
constexpr qsizetype kAppendPiece = 1 << 20;

void InsertInPieces(QPlainTextEdit* memo, QTextCursor& cursor, const QString& text) {
  ProgressRequest request;
  request.owner = memo->window();
  request.caption = NoticeCaption();
  request.label = QStringLiteral("正在写入文本…");
  request.maximum = int(text.size() / kAppendPiece) + 1;
  request.minimumDurationMs = 500;
  const std::unique_ptr<Progress> progress = Ui().progress(request);
  int step = 0;
  for (qsizetype from = 0; from < text.size(); ++step) {
    qsizetype to = std::min(text.size(), from + kAppendPiece);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), to);  // whole lines keep the layout cheap
    to = lineEnd < 0 ? text.size() : lineEnd + 1;
    cursor.insertText(text.mid(from, to - from));
    from = to;
    progress->setValue(step);
  }
}
}  // namespace

void AdaptWrapToText(QPlainTextEdit* memo, const QString& text) {
  if (memo->wordWrapMode() == QTextOption::WrapAnywhere || text.size() <= kMaxUnbreakableRun) return;
  qsizetype run = 0;
  for (const QChar ch : text) {
    // Blanks and CJK characters (from U+2E80 on) are break opportunities.
    if (ch.isSpace() || ch.unicode() >= 0x2E80) {
      run = 0;
    } else if (++run > kMaxUnbreakableRun) {
      memo->setWordWrapMode(QTextOption::WrapAnywhere);
      return;
    }
  }
}

void MemoAddLine(QPlainTextEdit* memo, const QString& item) {
  QString normalized = item;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString added = MemoAtLineStart(memo) ? normalized + QLatin1Char('\n') : QLatin1Char('\n') + normalized;
  AdaptWrapToText(memo, added);
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  const int start = cursor.position();
  // A record of a few lines keeps a paragraph a line, like text typed.
  const bool many = added.count(QLatin1Char('\n')) > kLinesPerParagraph;
  const QString text = many ? ShareParagraphs(added) : added;
  if (text.size() > kLargeAppend) InsertInPieces(memo, cursor, text);
  else cursor.insertText(text);
  if (many) MarkParagraphLines(memo, start);
  memo->setTextCursor(cursor);
}

QString MemoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

qsizetype CountMemoLineBreaks(const QPlainTextEdit* memo) {
  const QTextDocument* doc = memo->document();
  qsizetype breaks = doc->blockCount() - 1;
  // Paragraph by paragraph: a copy of the whole text could take hundreds of megabytes.
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
    breaks += block.text().count(QChar::LineSeparator);
  return breaks;
}

QString ShareParagraphs(QString text) {
  const qsizetype last = text.lastIndexOf(QLatin1Char('\n'));
  qsizetype breaks = 0;
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0 && at < last;
       at = text.indexOf(QLatin1Char('\n'), at + 1)) {
    if (breaks++ % kLinesPerParagraph != 0) text[at] = QChar::LineSeparator;
  }
  return text;
}

void MarkParagraphLines(QPlainTextEdit* memo, int position) {
  QTextDocument* doc = memo->document();
  // Every block from there was just changed, so none is laid out yet.
  for (QTextBlock block = doc->findBlock(position); block.isValid(); block = block.next())
    block.setLineCount(1 + int(block.text().count(QChar::LineSeparator)));
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
}

void ConfigureMemo(TextView* memo) {
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(true);
  memo->followSessionZoom();
}

bool MemoAtLineStart(const TextView* memo) { return memo->store().atLineStart(); }

void MemoAddLine(TextView* memo, const QString& item) { memo->appendLine(item); }

void MemoAddLines(TextView* memo, const QStringList& items) {
  if (items.size() == 1) return memo->appendLine(items.front());
  if (items.isEmpty()) return;
  const bool atStart = MemoAtLineStart(memo);
  QString added;
  try {
    qsizetype size = 0;
    for (const QString& item : items) size += item.size() + 1;
    added.reserve(size);
    bool lineStart = atStart;
    for (const QString& item : items) {
      if (lineStart) {
        added += item;
        added += u'\n';
      } else {
        added += u'\n';
        added += item;
      }
      lineStart = added.endsWith(u'\n') || added.endsWith(u'\r');
    }
    // What appendLine adds around its item: the break after it at a line start, else before it.
    if (atStart) added.chop(1);
    else added.remove(0, 1);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  memo->appendLine(added);
}

QString MemoText(const TextView* memo) { return memo->toPlainText(); }

qsizetype CountMemoLineBreaks(const TextView* memo) { return memo->store().lineCount() - 1; }

}  // namespace kv
