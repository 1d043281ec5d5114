#include "textgen/MemoGeneration.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "core/GenLines.h"
#include "core/MemoryBudget.h"
#include "core/text/TextStore.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "platform/Ui.h"

namespace kv {

TextView* AddResultMemo(QGroupBox* box) {
  auto* memo = new TextView(box);
  memo->setObjectName(QStringLiteral("Memo"));
  if (QLayout* fill = box->layout()) fill->addWidget(memo);
  else memo->setGeometry(box->rect().marginsRemoved(QMargins(8, 20, 8, 8)));
  ConfigureMemo(memo);
  return memo;
}

qint64 GenerationBytes(qint64 lines, qint64 chars) { return lines * kStoreBytesPerLine + 2 * chars; }

JoinPlan PlanJoin(MemoJoin join, bool atLineStart) {
  const QString lineBreak(QLatin1Char('\n'));
  if (join == MemoJoin::EachLine) return {QString(), !atLineStart, QString()};
  // One item by the line rule: at a line start the item and a break, else a break and the item.
  return atLineStart ? JoinPlan{QString(), false, lineBreak} : JoinPlan{lineBreak, false, QString()};
}

namespace {

// Lines removed at a time when a generation is taken back: each removal copies what it removes
// (for the undo step that is dropped at once), so it stays small when memory is short.
constexpr qsizetype kRemoveLines = 2048;

std::unique_ptr<Progress> NewProgress(QWidget* owner, const QString& label, bool cancellable, int maximum) {
  ProgressRequest request;
  request.owner = owner;
  request.caption = owner->windowTitle();
  request.label = label;
  if (cancellable) request.cancelText = QStringLiteral("取消");
  request.maximum = maximum;
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  request.objectName = QStringLiteral("GenProgress");
  auto progress = Ui().progress(request);
  progress->setValue(0);
  return progress;
}

// Until the progress dialog is up, clicks and keys wait, so that nothing re-enters the form;
// once it is up, it is modal and its cancel button must work.
void LetEventsRun(const Progress& progress) {
  QCoreApplication::processEvents(progress.isShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

// The largest estimate CanAllocate grants now, so that the limit a refusal names agrees with
// the decision.
qint64 GrantableBytes() {
  if (!CanAllocate(0)) return 0;
  qint64 low = 0;
  qint64 high = std::max<qint64>(0, AllocatableBytes());
  while (low < high) {
    const qint64 middle = low + (high - low + 1) / 2;
    if (CanAllocate(middle)) low = middle;
    else high = middle - 1;
  }
  return low;
}

// Removes everything after start, from the end backwards.
void Truncate(TextStore& store, TextCursor start) {
  for (;;) {
    const TextCursor end = store.end();
    if (end <= start) return;
    const TextCursor from = end.line - start.line > kRemoveLines ? TextCursor{end.line - kRemoveLines, 0} : start;
    store.remove(from, end);
    store.clearUndo();
  }
}

// The refusal's text: the memo after the generation against what it could hold.
void ShowRefusal(QWidget* owner, bool tooMany, qint64 after, qint64 limit, bool clearFirst) {
  const QString orClear = clearFirst ? QString() : QStringLiteral("，或者先清空结果区");
  const QString text =
      tooMany ? QStringLiteral(
                    "要产生的字符串太多，结果区容纳不下！产生后结果区将有%1行，"
                    "而结果区最多只能容纳%2行。请减少产生的个数%3。")
                    .arg(after)
                    .arg(limit)
                    .arg(orClear)
              : QStringLiteral(
                    "要产生的字符串太长，结果区容纳不下！产生后结果区将有%1个字符，"
                    "而结果区最多只能容纳%2个字符。请减少产生的个数或者缩短字符串%3。")
                    .arg(after)
                    .arg(limit)
                    .arg(orClear);
  MessageBox(owner, text, NoticeCaption(), MsgIcon::Warning);
}

}  // namespace

MemoGenerator::MemoGenerator(QWidget* owner, TextView* memo) : owner_(owner), memo_(memo) {}

GenOutcome MemoGenerator::Run(LineSource& lines, MemoJoin join, bool clearFirst) {
  // A click that arrives while a generation runs does nothing.
  if (busy_) return GenOutcome::Cancelled;
  busy_ = true;
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{busy_};

  const TextStore& shown = memo_->store();
  const JoinPlan plan = PlanJoin(join, clearFirst || shown.atLineStart());
  const qint64 count = lines.Count();
  const qint64 breaks =
      count + lines.InnerBreaks() + plan.lead.count(QLatin1Char('\n')) + plan.tail.count(QLatin1Char('\n'));
  const qint64 breaksBefore = clearFirst ? 0 : shown.lineCount() - 1;
  // Lines first: counting the characters may run through every line.
  const qint64 lineBytes = GenerationBytes(breaks, 0);
  if (!CanAllocate(lineBytes)) {
    ShowRefusal(owner_, true, breaksBefore + breaks, breaksBefore + GrantableBytes() / kStoreBytesPerLine,
                clearFirst);
    return GenOutcome::Refused;
  }
  const qint64 added = lines.Chars() + count + plan.lead.size() + plan.tail.size();
  const qint64 charsBefore = clearFirst ? 0 : shown.length();
  if (!CanAllocate(GenerationBytes(breaks, added))) {
    const qint64 room = std::max<qint64>(0, GrantableBytes() - lineBytes);
    ShowRefusal(owner_, false, charsBefore + added, charsBefore + room / 2, clearFirst);
    return GenOutcome::Refused;
  }
  if (added == 0 && !clearFirst) return GenOutcome::Done;

  // The lines go into the store away from the view, which shows it again when the generation
  // ends; a cancel or want of memory takes them out again, or puts the replaced store back.
  const TextCursor oldCaret = memo_->caret();
  const TextCursor oldAnchor = memo_->anchor();
  const int oldScroll = memo_->verticalScrollBar()->value();
  std::optional<TextStore> replaced;
  if (clearFirst) replaced = memo_->takeStore();
  TextStore work = clearFirst ? TextStore() : memo_->takeStore();
  const TextCursor start = work.end();

  // Progress values are ints; a count beyond their range is shown scaled down.
  const qint64 scale = count / std::numeric_limits<int>::max() + 1;
  std::unique_ptr<Progress> progress;
  if (count > kPieceLines || added > kPieceChars)
    progress = NewProgress(owner_, QStringLiteral("正在产生字符串……"), true, int(count / scale));

  bool cancelled = false;
  bool outOfMemory = false;
  try {
    const qint64 perLine = count > 0 ? (added + count - 1) / count : 0;
    QString piece = plan.lead;
    piece.reserve(qsizetype(std::min<qint64>(kPieceChars, perLine * std::min<qint64>(kPieceLines, count))) + 2);
    qint64 done = 0;
    do {
      for (int inPiece = 0; done < count && inPiece < kPieceLines && piece.size() < kPieceChars;
           ++inPiece, ++done) {
        if (plan.breakBefore) piece.append(QLatin1Char('\n'));
        lines.AppendNext(piece);
        if (!plan.breakBefore) piece.append(QLatin1Char('\n'));
      }
      if (done == count) piece.append(plan.tail);
      work.insert(work.end(), piece);
      // Undo steps would double the memory of a large generation.
      work.clearUndo();
      piece.truncate(0);  // keeps its buffer for the next piece
      if (progress && done < count) {
        progress->setValue(int(done / scale));
        LetEventsRun(*progress);
        cancelled = progress->wasCanceled();
      }
    } while (done < count && !cancelled);
  } catch (const EOutOfMemory&) {
    outOfMemory = true;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  progress.reset();

  if (!cancelled && !outOfMemory) {
    memo_->setStore(std::move(work));
    memo_->setCaret(memo_->store().end());
    return GenOutcome::Done;
  }
  if (replaced) {
    work = TextStore();
    memo_->setStore(std::move(*replaced));
  } else {
    try {
      Truncate(work, start);
    } catch (const EOutOfMemory&) {
      // What is left cannot be taken back now; the memo shows it rather than nothing.
    }
    memo_->setStore(std::move(work));
  }
  memo_->setCaret(oldAnchor);
  memo_->setCaret(oldCaret, true);
  memo_->verticalScrollBar()->setValue(oldScroll);
  if (!outOfMemory) return GenOutcome::Cancelled;
  ShowErrorBox(EOutOfMemory().message());
  return GenOutcome::OutOfMemory;
}

}  // namespace kv
