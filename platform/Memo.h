#pragma once
// The memo of the form library: word wrap, vertical scroll bar only, and the one way the program
// adds text to a memo — on QPlainTextEdit for the dialogs' small memos, on the program's own
// text view for texts of any size.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QPlainTextEdit;

namespace kv {

class TextView;

void ConfigureMemo(QPlainTextEdit* memo);

// True when the memo's text is empty or ends with a line break.
bool MemoAtLineStart(const QPlainTextEdit* memo);

// Adds one item at the end: the item and a line break when the text is empty or ends with a
// line break, otherwise a line break and the item. Line breaks inside the item start new
// lines (an item of many lines shares paragraphs, see below). The caret moves to the end.
void MemoAddLine(QPlainTextEdit* memo, const QString& item);

// Word wrap at word boundaries lays out a run without any break opportunity in time that
// grows with the square of its length (a 1,000,000-character run takes minutes). When the text
// holds such a run longer than this, the memo wraps anywhere instead, which is linear.
inline constexpr qsizetype kMaxUnbreakableRun = 20000;
void AdaptWrapToText(QPlainTextEdit* memo, const QString& text);

// The memo's text with "\n" between lines, exactly as it is held.
QString MemoText(const QPlainTextEdit* memo);

// The line breaks the memo's text holds: between paragraphs and within them (U+2028).
qsizetype CountMemoLineBreaks(const QPlainTextEdit* memo);

// A memo holds one text block for each paragraph, and adding a block costs ~3 µs however short
// it is. An item of many lines (the neutron dialog's table) therefore ends its
// lines with U+2028 and starts a new paragraph only every kLinesPerParagraph lines: the lines
// look, copy and save the same, and a million of them go in 15–40 times faster.
// MarkParagraphLines then tells the memo how many lines each new paragraph holds, from
// position on, so that its scroll bar is right before the paragraphs are laid out.
inline constexpr int kLinesPerParagraph = 64;
void MarkParagraphLines(QPlainTextEdit* memo, int position);
// Text with "\n" between lines made into such paragraphs; its first and last line breaks stay
// paragraph breaks, so that the text around it keeps its own paragraphs.
QString ShareParagraphs(QString text);

// The same rules for the memos on the program's own text view (platform/TextView.h), which
// holds texts of any size: record windows and the generators' memos. They follow the session's zoom.
void ConfigureMemo(TextView* memo);
bool MemoAtLineStart(const TextView* memo);
void MemoAddLine(TextView* memo, const QString& item);
// The items as MemoAddLine one after the other would add them, in one edit: all of them, or for
// want of memory (EOutOfMemory) none.
void MemoAddLines(TextView* memo, const QStringList& items);
QString MemoText(const TextView* memo);
qsizetype CountMemoLineBreaks(const TextView* memo);

}  // namespace kv
