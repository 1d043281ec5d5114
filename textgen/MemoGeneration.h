#pragma once
// Writes a generation's lines into a result memo, straight into the chunks of its text
// (kv::TextStoreBuilder). Small generations go in at once; large ones in pieces behind a modal
// progress dialog that can cancel, which leaves the memo as it was, while the memo shows the
// text growing. A generation the memory the process can get would not hold (kv::StoreBytes) is
// refused before anything changes; one that runs out of memory all the same leaves the memo as
// a cancel would.
#include <QString>
#include <QtGlobal>

class QGroupBox;
class QWidget;

namespace kv {

class LineSource;
class TextView;

// The result memo of a generator dialog, filling the group box below its caption.
TextView* AddResultMemo(QGroupBox* box);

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

enum class GenOutcome { Done, Cancelled, Refused, OutOfMemory };

class MemoGenerator {
 public:
  // Lines and characters that one piece holds at most, and so what counts as large.
  static constexpr int kPieceLines = 32768;
  static constexpr int kPieceChars = 1 << 20;

  MemoGenerator(QWidget* owner, TextView* memo);

  // clearFirst: the memo is emptied first (a cancel puts its text back).
  GenOutcome Run(LineSource& lines, MemoJoin join, bool clearFirst);
  bool Busy() const { return busy_; }

 private:
  QWidget* owner_;
  TextView* memo_;
  bool busy_ = false;
};

}  // namespace kv
