#include "textgen/MemoGeneration.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <memory>

#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/Ui.h"
#include "core/GenLines.h"

namespace kv {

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

// Until the progress dialog is up, clicks and keys wait, so that nothing re-enters the form;
// once it is up, it is modal and its cancel button must work.
void LetEventsRun(const Progress& progress, bool userInput) {
  QCoreApplication::processEvents(userInput && progress.isShown() ? QEventLoop::AllEvents
                                                                     : QEventLoop::ExcludeUserInputEvents);
}

// Removes everything after position start, from the end backwards in pieces of blocks, so a
// long removal shows its progress.
void RemoveFrom(QPlainTextEdit* memo, int start, QWidget* owner) {
  QTextDocument* doc = memo->document();
  if (start == 0) {
    memo->clear();
    return;
  }
  const int total = doc->characterCount() - 1 - start;
  std::unique_ptr<Progress> progress;
  const int firstBlock = doc->findBlock(start).blockNumber();
  if (total > MemoGenerator::kPieceChars || doc->blockCount() - firstBlock > MemoGenerator::kPieceBlocks)
    progress = NewProgress(owner, QStringLiteral("正在撤销已产生的字符串……"), false, total);
  QTextCursor cursor(doc);
  for (;;) {
    const int end = doc->characterCount() - 1;
    if (end <= start) break;
    const int fromBlock = std::max(firstBlock, doc->blockCount() - MemoGenerator::kPieceBlocks);
    const int from = std::max(start, doc->findBlockByNumber(fromBlock).position() - 1);
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (progress) {
      progress->setValue(total - (from - start));
      LetEventsRun(*progress, false);
    }
  }
}

// Puts text back into an emptied memo, in pieces so a long text shows its progress.
void PutBack(QPlainTextEdit* memo, const QString& raw, QWidget* owner) {
  memo->clear();
  constexpr qsizetype kSlice = MemoGenerator::kPieceChars / 4;
  std::unique_ptr<Progress> progress;
  if (raw.size() > kSlice)
    progress = NewProgress(owner, QStringLiteral("正在恢复结果区……"), false, int(raw.size()));
  QTextCursor cursor(memo->document());
  for (qsizetype from = 0; from < raw.size();) {
    qsizetype size = std::min(kSlice, raw.size() - from);
    if (from + size < raw.size() && raw.at(from + size - 1).isHighSurrogate()) --size;
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(raw.mid(from, size));
    from += size;
    if (progress) {
      progress->setValue(int(from));
      LetEventsRun(*progress, false);
    }
  }
}

void MoveCaretToEnd(QPlainTextEdit* memo) {
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  memo->setTextCursor(cursor);
}

}  // namespace

MemoGenerator::MemoGenerator(QWidget* owner, QPlainTextEdit* memo, MemoCapacity capacity)
    : owner_(owner), memo_(memo), capacity_(capacity) {}

bool MemoGenerator::Refuse(qint64 linesAfter, qint64 charsAfter, bool clearFirst) const {
  const QString orClear = clearFirst ? QString() : QStringLiteral("，或者先清空结果区");
  QString text;
  if (linesAfter > capacity_.lines)
    text = QStringLiteral(
               "要产生的字符串太多，结果区容纳不下！产生后结果区将有%1行，"
               "而结果区最多只能容纳%2行。请减少产生的个数%3。")
               .arg(linesAfter)
               .arg(capacity_.lines)
               .arg(orClear);
  else if (charsAfter > capacity_.chars)
    text = QStringLiteral(
               "要产生的字符串太长，结果区容纳不下！产生后结果区将有%1个字符，"
               "而结果区最多只能容纳%2个字符。请减少产生的个数或者缩短字符串%3。")
               .arg(charsAfter)
               .arg(capacity_.chars)
               .arg(orClear);
  else
    return false;
  MessageBox(owner_, text, NoticeCaption(), MsgIcon::Warning);
  return true;
}

GenOutcome MemoGenerator::Run(LineSource& lines, MemoJoin join, bool clearFirst) {
  // A click that arrives while a generation runs does nothing.
  if (busy_) return GenOutcome::Cancelled;
  busy_ = true;
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{busy_};

  QTextDocument* const shown = memo_->document();
  const JoinPlan plan = PlanJoin(join, clearFirst || MemoAtLineStart(memo_));
  const qint64 count = lines.Count();
  const qint64 linesAfter = (clearFirst ? 0 : CountMemoLineBreaks(memo_)) + count + lines.InnerBreaks() +
                            plan.lead.count(QLatin1Char('\n')) + plan.tail.count(QLatin1Char('\n'));
  // Lines first: counting the characters may run through every line.
  if (Refuse(linesAfter, 0, clearFirst)) return GenOutcome::Refused;
  const qint64 added = lines.Chars() + count + plan.lead.size() + plan.tail.size();
  if (Refuse(linesAfter, (clearFirst ? 0 : shown->characterCount() - 1) + added, clearFirst))
    return GenOutcome::Refused;
  if (added == 0 && !clearFirst) return GenOutcome::Done;

  // The memo is emptied at once; a cancel puts its old text back (raw, so that line breaks
  // within a paragraph stay what they were), with the caret and the scroll position.
  const QString oldText = clearFirst ? shown->toRawText() : QString();
  const QTextCursor oldCaret = memo_->textCursor();
  const int oldAnchor = oldCaret.anchor();
  const int oldPosition = oldCaret.position();
  const int oldScroll = memo_->verticalScrollBar()->value();
  const bool undo = shown->isUndoRedoEnabled();
  if (clearFirst) memo_->clear();
  // Undo records would double the memory of a large generation.
  shown->setUndoRedoEnabled(false);
  const int start = shown->characterCount() - 1;
  auto restore = [&] {
    if (clearFirst) {
      PutBack(memo_, oldText, owner_);
      QTextCursor caret(shown);
      caret.setPosition(oldAnchor);
      caret.setPosition(oldPosition, QTextCursor::KeepAnchor);
      memo_->setTextCursor(caret);
      memo_->verticalScrollBar()->setValue(oldScroll);
    } else {
      RemoveFrom(memo_, start, owner_);
    }
    shown->setUndoRedoEnabled(undo);
  };

  std::unique_ptr<Progress> progress;
  if (count > kPieceLines || added > kPieceChars)
    progress = NewProgress(owner_, QStringLiteral("正在产生字符串……"), true, int(count));

  bool cancelled = false;
  try {
    QTextCursor cursor(shown);
    const qint64 perLine = count > 0 ? (added + count - 1) / count : 0;
    QString piece = plan.lead;
    piece.reserve(qsizetype(std::min<qint64>(kPieceChars, perLine * std::min<qint64>(kPieceLines, count))) +
                  2);
    qint64 done = 0;
    do {
      for (int inPiece = 0; done < count && inPiece < kPieceLines && piece.size() < kPieceChars;
           ++inPiece, ++done) {
        if (plan.breakBefore) piece.append(QLatin1Char('\n'));
        lines.AppendNext(piece);
        if (!plan.breakBefore) piece.append(QLatin1Char('\n'));
      }
      if (done == count) piece.append(plan.tail);
      cursor.movePosition(QTextCursor::End);
      const int pieceStart = cursor.position();
      cursor.insertText(ShareParagraphs(piece));
      MarkParagraphLines(memo_, pieceStart);
      piece.truncate(0);  // keeps its buffer for the next piece
      if (progress && done < count) {
        progress->setValue(int(done));
        LetEventsRun(*progress, true);
        cancelled = progress->wasCanceled();
      }
    } while (done < count && !cancelled);
  } catch (...) {
    progress.reset();
    restore();
    throw;
  }
  progress.reset();

  if (cancelled) {
    restore();
    return GenOutcome::Cancelled;
  }
  shown->setUndoRedoEnabled(undo);
  MoveCaretToEnd(memo_);
  return GenOutcome::Done;
}

}  // namespace kv
