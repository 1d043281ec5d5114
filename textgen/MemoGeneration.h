#pragma once
// Writes a generation's lines into a result memo. Small generations go in at once; large ones
// in pieces behind a modal progress dialog that can cancel, which leaves the memo as it was.
// A generation the memo cannot hold is refused before anything changes.
#include <QString>
#include <QtGlobal>

class QPlainTextEdit;
class QWidget;

namespace kv {

class LineSource;

struct MemoCapacity {
  qint64 lines;  // line breaks
  qint64 chars;  // characters, line breaks included
};

// Generated lines share paragraphs (kLinesPerParagraph, platform/Memo.h). Measured offscreen on
// a shown memo: one million lines "PUSH R<n>" 0.28 s, ten million 1.9 s at a process peak of
// 0.6 GB. At these limits the memo would hold about 1.5 GB.
inline constexpr MemoCapacity kGeneratorMemoCapacity{20'000'000, 400'000'000};

// How a generation's lines join the memo's text.
enum class MemoJoin {
  EachLine,  // every line added on its own by the memo's line rule
  OneBlock,  // the lines, each ending with a line break, added together as one item
};

// The text around and between the lines for a memo whose text is empty or ends with a line
// break (atLineStart) or not.
struct JoinPlan {
  QString lead;      // before the first line
  bool breakBefore;  // each line's break comes before it, else after it
  QString tail;      // after the last line
};
JoinPlan PlanJoin(MemoJoin join, bool atLineStart);

enum class GenOutcome { Done, Cancelled, Refused };

class MemoGenerator {
 public:
  // Lines and characters that one piece holds at most, and so what counts as large.
  static constexpr int kPieceLines = 32768;
  static constexpr int kPieceChars = 1 << 20;
  // Text blocks that a cancel removes at a time (each costs ~1 µs).
  static constexpr int kPieceBlocks = 32768;

  MemoGenerator(QWidget* owner, QPlainTextEdit* memo, MemoCapacity capacity = kGeneratorMemoCapacity);

  // clearFirst: the memo is emptied first (a cancel puts its text back).
  GenOutcome Run(LineSource& lines, MemoJoin join, bool clearFirst);
  bool Busy() const { return busy_; }

 private:
  bool Refuse(qint64 linesAfter, qint64 charsAfter, bool clearFirst) const;

  QWidget* owner_;
  QPlainTextEdit* memo_;
  MemoCapacity capacity_;
  bool busy_ = false;
};

}  // namespace kv
