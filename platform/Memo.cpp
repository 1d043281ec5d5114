#include "platform/Memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

void MemoAddLine(QPlainTextEdit* memo, const QString& item) {
  QString normalized = item;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString added = MemoAtLineStart(memo) ? normalized + QLatin1Char('\n') : QLatin1Char('\n') + normalized;
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(added);
  memo->setTextCursor(cursor);
}

QString MemoText(const QPlainTextEdit* memo) {
  QString text = memo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace kv
