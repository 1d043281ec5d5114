// The mouse on a TextView: a click places the caret and ends composing, a double click takes
// a word and a triple click a line as QPlainTextEdit finds them, a drag selects by the unit it
// began with and goes on by itself while held beyond the text.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QTextLine>

#include <algorithm>

#include "platform/TextView.h"

namespace kv {

namespace {

// The characters that end a word for double clicks besides spaces, as QTextEngine has them.
bool AtWordSeparator(QChar c) {
  switch (c.unicode()) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
    case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
    case '\\':
      return true;
    default:
      return false;
  }
}

}  // namespace

// The word a double click selects, as QPlainTextEdit finds it: from the start of the word at
// or before the place to the next space or separator.
std::pair<TextCursor, TextCursor> TextView::wordAround(TextCursor at) {
  const QString& text = lineInfo(at.line).text;
  const qsizetype length = text.size();
  qsizetype start = at.column;
  if (start < length || !(length == 0 || text[length - 1].isSpace() || AtWordSeparator(text[length - 1]))) {
    if (start < length) start = nextPosition(at).column;
    start = start == 0 ? 0 : layoutStep({at.line, start}, false, QTextLayout::SkipWords).column;
  }
  qsizetype end = start;
  if (end < length && AtWordSeparator(text[end])) {
    while (end < length && AtWordSeparator(text[end])) ++end;
  } else {
    while (end < length && !text[end].isSpace() && !AtWordSeparator(text[end])) ++end;
  }
  return {{at.line, start}, {at.line, end}};
}

// A click ends an input method's composing as QPlainTextEdit does: the input method is asked
// to commit it, and what it leaves is cleared. A click on the composed text itself goes to the
// input method.
bool TextView::preeditTakesClick(QPoint point) {
  if (preedit_.isEmpty()) return false;
  // The composed text from its start to its end, on the row of its cursor.
  const Layout& layout = layoutOf(caret_.line, segmentOf(caret_.line, caret_.column));
  const QTextLine row = layout.layout->lineAt(rowOf(caret_).row);
  const QRect caret = cursorRect(caret_);
  QRectF preedit;
  if (row.isValid() && layout.preeditAt >= 0) {
    const qreal left = kMargin + row.cursorToX(layout.preeditAt);
    const qreal right = kMargin + row.cursorToX(layout.preeditAt + int(preedit_.size()));
    preedit = QRectF(left, caret.top(), right - left, caret.height());
  }
  if (preedit.contains(point)) {
    const int at = row.xToCursor(point.x() - kMargin) - layout.preeditAt;
    QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, std::clamp(at, 0, int(preedit_.size())));
    return true;
  }
  QGuiApplication::inputMethod()->commit();
  if (!preedit_.isEmpty()) {
    preedit_.clear();
    forgetLayoutsOf(caret_.line);
    viewport()->update();
  }
  return false;
}

void TextView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (preeditTakesClick(point)) return;
  if (event->button() == Qt::MiddleButton) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!readOnly_ && clipboard->supportsSelection()) {
      moveCaret(cursorAt(point), false);
      replaceSelection(clipboard->text(QClipboard::Selection), TextStore::Merge::No);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const TextCursor at = cursorAt(point);
  if (tripleClick_.isActive() && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
    tripleClick_.stop();
    dragUnit_ = clickUnit_ = Unit::Line;
    dragOrigin_ = at;
    anchor_ = {at.line, 0};
    moveCaret(lineEndWithBreak(at.line), true);
    dragging_ = true;
    return;
  }
  // After a double or a triple click, Shift extends the selection by words or lines from the
  // word or the line clicked first.
  if ((event->modifiers() & Qt::ShiftModifier) && clickUnit_ != Unit::Char) {
    dragUnit_ = clickUnit_;
    dragOrigin_ = store_.clamp(dragOrigin_);
    dragging_ = true;
    dragTo(point);
    return;
  }
  dragUnit_ = clickUnit_ = Unit::Char;
  dragging_ = true;
  dragOrigin_ = at;
  moveCaret(at, event->modifiers() & Qt::ShiftModifier);
}

// A line with its line break, as a triple click selects it.
TextCursor TextView::lineEndWithBreak(qsizetype line) {
  return line + 1 < store_.lineCount() ? TextCursor{line + 1, 0} : TextCursor{line, store_.lineLength(line)};
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const TextCursor at = cursorAt(point);
  dragUnit_ = clickUnit_ = Unit::Word;
  dragOrigin_ = at;
  dragging_ = true;
  const auto [from, to] = wordAround(at);
  anchor_ = from;
  moveCaret(to, true);
  putSelectionOnX11();
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  tripleClickPoint_ = point;
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  // Held above or below the text, the selection goes on by itself.
  if (dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height()) {
    if (!autoScroll_.isActive()) autoScroll_.start(kAutoScrollMs, this);
  } else {
    autoScroll_.stop();
  }
  dragTo(dragPoint_);
}

// A drag moves the caret without scrolling to it, as in QPlainTextEdit: only going on beyond
// the text scrolls.
void TextView::dragCaretTo(TextCursor to) {
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = to;
  goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
}

void TextView::dragTo(QPoint point) {
  const TextCursor at = cursorAt(point);
  switch (dragUnit_) {
    case Unit::Char:
      dragCaretTo(at);
      break;
    case Unit::Word: {
      // As QPlainTextEdit extends a word: the first word stays selected, and the selection goes
      // on to the start or the end of the word at the point, whichever is nearer.
      const auto [from, to] = wordAround(dragOrigin_);
      if (at >= from && at <= to) {
        anchor_ = from;
        dragCaretTo(to);
        break;
      }
      const auto [start, end] = wordAround(at);
      anchor_ = at < from ? to : from;
      const qreal x = point.x();
      dragCaretTo(x - cursorRect(start).left() < cursorRect(end).left() - x ? start : end);
      break;
    }
    case Unit::Line:
      if (at.line < dragOrigin_.line) {
        anchor_ = lineEndWithBreak(dragOrigin_.line);
        dragCaretTo({at.line, 0});
      } else {
        anchor_ = {dragOrigin_.line, 0};
        dragCaretTo(lineEndWithBreak(at.line));
      }
      break;
  }
}

// One tick of the selection going on, as QPlainTextEdit's: the selection follows the pointer,
// then the text scrolls a row, the sooner the farther the pointer is beyond the text.
void TextView::autoScrollStep() {
  if (!dragging_) {
    autoScroll_.stop();
    return;
  }
  const int height = viewport()->height();
  dragTo(QPoint(dragPoint_.x(), std::clamp(dragPoint_.y(), 0, height - 1)));
  const int beyond = std::max(dragPoint_.y(), height - 1 - dragPoint_.y()) - height;
  if (beyond < 0) return;
  const int delta = std::max(beyond, 7);
  autoScroll_.start(4900 / (delta * delta), this);
  if (beyond == 0) return;
  RowPos top = top_;
  if (dragPoint_.y() < 0 ? previousRow(top) : nextRow(top)) scrollToRow(top);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    autoScroll_.stop();
    putSelectionOnX11();
  }
}

}  // namespace kv
