#pragma once
// The memo of the form library on QPlainTextEdit: word wrap, vertical scroll bar only, and the
// one way the program adds text to a memo.
#include <QString>
#include <QtGlobal>

class QPlainTextEdit;

namespace kv {

void ConfigureMemo(QPlainTextEdit* memo);

// True when the memo's text is empty or ends with a line break.
bool MemoAtLineStart(const QPlainTextEdit* memo);

// Adds one item at the end: the item and a line break when the text is empty or ends with a
// line break, otherwise a line break and the item. Line breaks inside the item start new
// lines. The caret moves to the end.
void MemoAddLine(QPlainTextEdit* memo, const QString& item);

// Word wrap at word boundaries lays out a run without any break opportunity in time that
// grows with the square of its length (a 1,000,000-character run takes minutes). When the text
// holds such a run longer than this, the memo wraps anywhere instead, which is linear.
inline constexpr qsizetype kMaxUnbreakableRun = 20000;
void AdaptWrapToText(QPlainTextEdit* memo, const QString& text);

// The memo's text with "\n" between lines, exactly as it is held.
QString MemoText(const QPlainTextEdit* memo);

}  // namespace kv
