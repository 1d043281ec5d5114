#include "textgen/MemoGeneration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLayout>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "core/GenLines.h"
#include "core/text/TextCapacity.h"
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

JoinPlan PlanJoin(MemoJoin join, bool atLineStart) {
  const QString lineBreak(QLatin1Char('\n'));
  if (join == MemoJoin::EachLine) return {QString(), !atLineStart, QString()};
  // One item by the line rule: at a line start the item and a break, else a break and the item.
  return atLineStart ? JoinPlan{QString(), false, lineBreak} : JoinPlan{lineBreak, false, QString()};
}

namespace {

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

// How often a large generation's memo takes the lines made so far.
constexpr qint64 kTakeMs = 100;

// Until the progress dialog is up, clicks and keys wait, so that nothing re-enters the form;
// once it is up, it is modal and its cancel button must work. What runs meanwhile cannot reach
// into the generation: a second one is refused while it runs (Busy), the memo refuses edits
// while its text is still being built, and the form cannot be closed without input.
void LetEventsRun(const Progress& progress) {
  QCoreApplication::processEvents(progress.isShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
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
  // The text already there stays as it is (a cleared memo's text is kept for a cancel), so only
  // the new text counts. Lines first: counting the characters may run through every line.
  const qint64 grantable = GrantableStoreBytes();
  const qint64 lineBytes = StoreBytes(breaks, 0, true);
  if (lineBytes > grantable) {
    const qint64 perLine = kStoreBytesPerLine + kStoreBytesPerChunk / kStoreLinesPerChunk;
    ShowRefusal(owner_, true, breaksBefore + breaks,
                breaksBefore + std::max<qint64>(0, grantable - kStoreBytesPerChunk) / perLine, clearFirst);
    return GenOutcome::Refused;
  }
  const qint64 added = lines.Chars() + count + plan.lead.size() + plan.tail.size();
  const qint64 charsBefore = clearFirst ? 0 : shown.length();
  const bool ascii = lines.AsciiOnly();
  if (StoreBytes(breaks, added - breaks, ascii) > grantable) {
    const qint64 room = std::max<qint64>(0, grantable - lineBytes);
    ShowRefusal(owner_, false, charsBefore + added, charsBefore + room / (ascii ? 1 : 2), clearFirst);
    return GenOutcome::Refused;
  }
  if (added == 0 && !clearFirst) return GenOutcome::Done;

  // The lines go into chunks of a builder that starts with the memo's text (sharing it), and the
  // memo takes them piece by piece; a cancel or want of memory puts the text it had back.
  const TextCursor oldCaret = memo_->caret();
  const TextCursor oldAnchor = memo_->anchor();
  const int oldScroll = memo_->verticalScrollBar()->value();
  std::optional<TextStoreBuilder> building;
  try {
    if (clearFirst) building.emplace();
    else building.emplace(shown.snapshot());
  } catch (const std::bad_alloc&) {
    ShowErrorBox(EOutOfMemory().message());
    return GenOutcome::OutOfMemory;
  }
  TextStoreBuilder& builder = *building;
  TextStore original = memo_->takeStore();

  // Progress values are ints; a count beyond their range is shown scaled down.
  const qint64 scale = count / std::numeric_limits<int>::max() + 1;
  // A large generation shows its progress from its first piece on, the memo showing that piece.
  const bool large = count > kPieceLines || added > kPieceChars;
  std::unique_ptr<Progress> progress;

  bool cancelled = false;
  bool outOfMemory = false;
  QElapsedTimer sinceTake;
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
      outOfMemory = !builder.feedText(piece);
      piece.truncate(0);  // keeps its buffer for the next piece
      if (large && done < count && !outOfMemory) {
        // The memo shows what there is so far, taken now and then: each take has the view look
        // over all its chunks.
        if (!progress || sinceTake.elapsed() >= kTakeMs) {
          memo_->takeFrom(builder);
          sinceTake.start();
        }
        if (!progress) progress = NewProgress(owner_, QStringLiteral("正在产生字符串……"), true, int(count / scale));
        progress->setValue(int(done / scale));
        LetEventsRun(*progress);
        cancelled = progress->wasCanceled();
      }
    } while (done < count && !cancelled && !outOfMemory);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (!cancelled && !outOfMemory) {
    builder.finish();
    memo_->takeFrom(builder);
    // A take that failed for want of memory leaves the memo short of lines or still building.
    const TextStore& made = memo_->store();
    outOfMemory = made.building() || made.lineCount() != breaksBefore + breaks + 1;
  }
  progress.reset();

  if (!cancelled && !outOfMemory) {
    memo_->setCaret(memo_->store().end());
    return GenOutcome::Done;
  }
  building.reset();
  memo_->setStore(std::move(original));
  memo_->setCaret(oldAnchor);
  memo_->setCaret(oldCaret, true);
  memo_->verticalScrollBar()->setValue(oldScroll);
  if (!outOfMemory) return GenOutcome::Cancelled;
  ShowErrorBox(EOutOfMemory().message());
  return GenOutcome::OutOfMemory;
}

}  // namespace kv
