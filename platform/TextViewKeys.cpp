// The keys of a TextView as QPlainTextEdit has them: moves by characters, words, rows and
// pages, what Shift selects, the goal column, and which key text types.
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextLine>

#include <algorithm>

#include "platform/TextView.h"

namespace kv {

namespace {

// Key text that types, as QPlainTextEdit takes it: printable characters, a pair of surrogates
// (outside the BMP), formatting characters (ZWNJ, ZWJ), private-use ones and the tab; not with
// Ctrl or Ctrl+Shift, but with AltGr (Ctrl+Alt).
bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar c = text[0];
  if (c.category() == QChar::Other_Format) return true;
  if (event->modifiers() == Qt::ControlModifier || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate()) || c == u'\t';
}

}  // namespace

TextCursor TextView::previousPosition(TextCursor cursor) { return layoutStep(cursor, false, QTextLayout::SkipCharacters); }

// Backspace takes the code point before the caret (a pair of surrogates as one), as
// QPlainTextEdit does: after an e and a combining accent, the accent alone.
TextCursor TextView::codePointBefore(TextCursor cursor) {
  if (cursor.column == 0) return previousPosition(cursor);
  const QString& text = lineInfo(cursor.line).text;
  qsizetype column = cursor.column - 1;
  if (column > 0 && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) --column;
  return {cursor.line, column};
}

TextCursor TextView::nextPosition(TextCursor cursor) { return layoutStep(cursor, true, QTextLayout::SkipCharacters); }

// Ctrl+Left: to the start of this word or the one before.
TextCursor TextView::wordStart(TextCursor cursor) { return layoutStep(cursor, false, QTextLayout::SkipWords); }

// Ctrl+Right: past this word and the spaces after it.
TextCursor TextView::wordEnd(TextCursor cursor) { return layoutStep(cursor, true, QTextLayout::SkipWords); }

// A step by a character (a grapheme cluster) or a word as the line's layout finds it, over
// a line break from a line's end or start.
TextCursor TextView::layoutStep(TextCursor cursor, bool forward, QTextLayout::CursorMode mode) {
  const qsizetype length = store_.lineLength(cursor.line);
  if (forward && cursor.column >= length) return cursor.line + 1 < store_.lineCount() ? TextCursor{cursor.line + 1, 0} : cursor;
  if (!forward && cursor.column == 0) return cursor.line > 0 ? TextCursor{cursor.line - 1, store_.lineLength(cursor.line - 1)} : cursor;
  qsizetype segment = segmentOf(cursor.line, cursor.column);
  if (!forward && segment > 0 && segmentBegin(cursor.line, segment) == cursor.column) --segment;
  const Layout& layout = layoutOf(cursor.line, segment);
  const int at = toLayout(layout, cursor.column);
  const int to = forward ? layout.layout->nextCursorPosition(at, mode) : layout.layout->previousCursorPosition(at, mode);
  return {cursor.line, std::clamp<qsizetype>(fromLayout(layout, to), 0, length)};
}

qreal TextView::caretX() {
  const RowPos pos = rowOf(caret_);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return row.isValid() ? row.cursorToX(toLayout(layout, caret_.column)) : 0;
}

std::optional<TextCursor> TextView::verticalMove(TextCursor from, int rows, qreal x) {
  RowPos pos = rowOf(from);
  for (int i = 0; i < std::abs(rows); ++i) {
    if (!(rows < 0 ? previousRow(pos) : nextRow(pos))) return std::nullopt;
  }
  return cursorInRow(pos, x);
}

TextCursor TextView::cursorInRow(const RowPos& pos, qreal x) {
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return {pos.line, row.isValid() ? fromLayout(layout, row.xToCursor(x)) : layout.start};
}

// A page down scrolls to the first row not wholly shown, a page up by a screen's height; the
// caret goes to the row at its former height on the screen, or to the last row when the end
// of the text was on the screen already.
std::optional<TextCursor> TextView::pageMove(bool down, qreal x) {
  ensureCaretVisible();
  const qreal height = viewport()->height();
  const RowPos caret = rowOf(caret_);
  if (pageY_ < 0) pageY_ = rowY(caret);
  qreal target = pageY_;
  RowPos top = top_;
  if (down) {
    qreal y = topY(top);
    for (;;) {
      const qreal h = rowPixels(top);
      if (y + h > height) {
        scrollToRow(top);
        break;
      }
      y += h;
      if (!nextRow(top)) {
        target = height;
        break;
      }
    }
  } else {
    // Already at the top: to the first row.
    if (top_ == RowPos{}) target = -height;
    qreal y = 0;
    for (RowPos probe = top; previousRow(probe);) {
      y += rowPixels(probe);
      if (y > height) break;
      top = probe;
    }
    scrollToRow(top);
  }
  qreal y = rowY(caret);
  RowPos pos = caret;
  for (RowPos next = pos; down ? nextRow(next) : previousRow(next);) {
    y += down ? rowPixels(pos) : -rowPixels(next);
    pos = next;
    if (down ? y >= target : y <= target) break;
  }
  if (pos == caret) return std::nullopt;
  return cursorInRow(pos, x);
}

// The row's top in the viewport, from the top row.
qreal TextView::rowY(const RowPos& row) {
  qreal y = topY(top_);
  RowPos pos = top_;
  if (row < top_) {
    while (pos != row && previousRow(pos)) y -= rowPixels(pos);
  } else {
    for (; pos != row; nextRow(pos)) y += rowPixels(pos);
  }
  return y;
}

TextCursor TextView::rowStart(TextCursor cursor, bool end) {
  const RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (!row.isValid()) return cursor;
  if (!end) return {cursor.line, fromLayout(layout, row.textStart())};
  qsizetype column = fromLayout(layout, row.textStart() + row.textLength());
  const bool lastRow = pos.row + 1 == layout.rows &&
                       pos.segment + 1 == segmentCount(pos.line);
  // A wrapped row ends before the space it broke at, so that the caret stays on it.
  if (!lastRow && column > 0 && lineInfo(pos.line).text[column - 1].isSpace()) --column;
  return {cursor.line, column};
}

void TextView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  auto move = [&](TextCursor to, bool keepGoal = false) { moveCaret(to, shift, keepGoal); };
  auto goal = [&] {
    if (goalX_ < 0) goalX_ = caretX();
    return goalX_;
  };
  if (event == QKeySequence::Copy) return copy();
  if (event == QKeySequence::Cut) return cut();
  if (event == QKeySequence::Paste) return paste();
  if (event == QKeySequence::SelectAll) return selectAll();
  if (event == QKeySequence::Undo) return undo();
  if (event == QKeySequence::Redo || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) return redo();

  struct Motion {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
  };
  auto is = [&](QKeySequence::StandardKey plain, QKeySequence::StandardKey selecting) {
    return event->matches(plain) || event->matches(selecting);
  };
  if (is(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar)) {
    return move(!shift && hasSelection() ? std::max(caret_, anchor_) : nextPosition(caret_));
  }
  if (is(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar)) {
    return move(!shift && hasSelection() ? std::min(caret_, anchor_) : previousPosition(caret_));
  }
  if (is(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord)) return move(wordEnd(caret_));
  if (is(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord)) return move(wordStart(caret_));
  if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine) ||
      is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
    // Where there is no row to go to, Shift selects to the start or the end of the text;
    // without Shift nothing happens, the selection stays as it is.
    const bool down = event->key() == Qt::Key_Down;
    const std::optional<TextCursor> to = verticalMove(caret_, down ? 1 : -1, goal());
    if (to) move(*to, true);
    else if (shift) move(down ? store_.end() : TextCursor{});
    return;
  }
  if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage) ||
      is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
    const qreal x = goal();
    const std::optional<TextCursor> to = pageMove(event->key() == Qt::Key_PageDown, x);
    const qreal pageY = pageY_;
    if (to) move(*to, true);
    pageY_ = pageY;
    return;
  }
  if (is(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine)) return move(rowStart(caret_, false));
  if (is(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine)) return move(rowStart(caret_, true));
  if (is(QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock)) return move({caret_.line, 0});
  if (is(QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock)) {
    return move({caret_.line, store_.lineLength(caret_.line)});
  }
  if (is(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument)) return move({0, 0});
  if (is(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument)) return move(store_.end());

  if (const int zoom = zoomKey(event)) return zoomBy(zoom);

  if (readOnly_) {
    event->ignore();
    return;
  }
  // Deleting a selection is a step of its own. The goal column is the caret's afterwards, even
  // where there was nothing to delete.
  if (event->key() == Qt::Key_Backspace || event == QKeySequence::Delete) goalX_ = -1;
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (hasSelection()) return replaceSelection(QString(), TextStore::Merge::No);
    anchor_ = codePointBefore(caret_);
    return removeTyped();
  }
  if (event == QKeySequence::Delete) {
    if (hasSelection()) return replaceSelection(QString(), TextStore::Merge::No);
    anchor_ = nextPosition(caret_);
    return removeTyped();
  }
  if (event == QKeySequence::DeleteStartOfWord) {
    if (!hasSelection()) anchor_ = wordStart(caret_);
    return replaceSelection(QString(), TextStore::Merge::No);
  }
  if (event == QKeySequence::DeleteEndOfWord) {
    if (!hasSelection()) anchor_ = wordEnd(caret_);
    return replaceSelection(QString(), TextStore::Merge::No);
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    return replaceSelection(QStringLiteral("\n"), TextStore::Merge::Typing);
  }
  if (IsTypedText(event)) return insertText(event->text());
  event->ignore();
}

bool TextView::handleEvent(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Editing keys are the view's, not the window's shortcuts. Typed text only without Ctrl,
    // Alt or Meta, as QPlainTextEdit claims it: Alt+F opens the menu bar's menu, and text that
    // AltGr or Alt makes is still typed when no shortcut takes the key.
    auto* key = static_cast<QKeyEvent*>(e);
    const bool plainText = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && IsTypedText(key);
    const bool editing = key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste ||
                         key == QKeySequence::SelectAll || key == QKeySequence::Undo || key == QKeySequence::Redo ||
                         key == QKeySequence::Delete || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                         key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                         plainText || zoomKey(key) != 0;
    if (editing) {
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress && !tabChangesFocus_) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

}  // namespace kv
