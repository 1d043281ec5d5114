#include "platform/TextView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>

#include <algorithm>

#include "platform/TextViewAccessible.h"

namespace kv {

namespace {

// The text around the caret an input method gets: a window, not a line of millions.
constexpr qsizetype kImWindow = 1024;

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

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
  TextViewAccessible::Install();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TextView::scrollBarAction);
  updateScrollBar();
}

TextView::~TextView() = default;

// ---------------------------------------------------------------- text and edits

QString TextView::toPlainText() const { return store_.text(); }

void TextView::setPlainText(const QString& text) {
  try {
    store_.setText(text);
  } catch (const EOutOfMemory& e) {
    emit outOfMemory(e.message());
    return;
  }
  afterReset();
}

void TextView::setStore(TextStore store) {
  store_ = std::move(store);
  afterReset();
}

TextStore TextView::takeStore() {
  TextStore taken = std::move(store_);
  store_ = TextStore();
  afterReset();
  return taken;
}

void TextView::afterReset() {
  ++editSerial_;
  caret_ = anchor_ = {};
  top_ = {};
  goalX_ = -1;
  pageY_ = -1;
  lastEdit_ = EditKind::Other;
  preedit_.clear();
  layouts_.clear();
  lines_.clear();
  rowIndexDirty_ = true;
  updateScrollBar();
  viewport()->update();
  emit textChanged();
  emit cursorPositionChanged();
  emit undoAvailable(false);
  emit redoAvailable(false);
}

qsizetype TextView::takeFrom(TextStoreBuilder& builder) {
  const bool replacing = !store_.building();
  const qsizetype before = store_.lineCount();
  qsizetype added = 0;
  try {
    added = store_.takeFrom(builder);
  } catch (const EOutOfMemory& e) {
    emit outOfMemory(e.message());
    return 0;
  }
  if (replacing) {
    afterReset();
    return added;
  }
  // The last line stood for what was still to come.
  ++editSerial_;
  forgetLayouts(before - 1);
  caret_ = store_.clamp(caret_);
  anchor_ = store_.clamp(anchor_);
  rowIndexDirty_ = true;
  updateScrollBar();
  viewport()->update();
  if (added > 0) emit textChanged();
  return added;
}

template <class F>
bool TextView::edit(F&& change) {
  // The text is not complete until the build has finished.
  if (store_.building()) return false;
  // The view's copies of lines would make the store copy a line it changes in place.
  for (auto& [line, info] : lines_) {
    info.text = QString();
    info.hasText = false;
  }
  TextEdit done;
  try {
    done = change();
  } catch (const EOutOfMemory& e) {
    emit outOfMemory(e.message());
    return false;
  }
  afterEdit(done);
  ++editSerial_;
  return true;
}

void TextView::afterEdit(const TextEdit& edit) {
  if (!edit.changed()) return;
  if (edit.from.line == edit.oldEnd.line && edit.from.line == edit.newEnd.line) {
    resegment(edit.from.line, edit.from.column, edit.oldEnd.column, edit.newEnd.column);
  } else {
    resegmentLines(edit);
  }
  rowIndexDirty_ = true;
  top_.line = std::min(top_.line, store_.lineCount() - 1);
  top_.segment = std::min<qsizetype>(top_.segment, segmentCount(top_.line) - 1);
  top_.row = std::min(top_.row, rowCount(top_.line, top_.segment) - 1);
  // A text grown shorter at its end shows its last page whole.
  scrollToRow(top_);
  if (QAccessible::isActive()) {
    const int at = int(store_.positionOf(edit.from));
    const QString inserted = store_.text(edit.from, edit.newEnd);
    if (removedText_.isEmpty()) {
      QAccessibleTextInsertEvent event(this, at, inserted);
      QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(this, at, removedText_);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(this, at, removedText_, inserted);
      QAccessible::updateAccessibility(&event);
    }
  }
  removedText_.clear();
  emit textChanged();
  emit undoAvailable(store_.canUndo());
  emit redoAvailable(store_.canRedo());
}

void TextView::replaceSelection(const QString& text, TextStore::Merge merge) {
  if (readOnly_) return;
  const TextCursor from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  if (from == to && text.isEmpty()) return;
  // Typed keys that continue each other make one undo step, wherever the caret went between
  // them; typing after deleting, deleting after typing, Delete after Backspace and Backspace
  // after Delete start a new one.
  const EditKind kind = merge == TextStore::Merge::No ? EditKind::Other
                        : !text.isEmpty()                ? EditKind::Insert
                        : caret_ < anchor_               ? EditKind::RemoveBack
                                                         : EditKind::RemoveForward;
  if (kind != lastEdit_) store_.breakMerge();
  // What assistive technology is told was removed.
  if (QAccessible::isActive()) removedText_ = store_.text(from, to);
  TextEdit done;
  if (!edit([&] { return done = store_.replace(from, to, normalized(text), merge); })) return;
  lastEdit_ = kind;
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = anchor_ = done.newEnd;
  goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

// Line and paragraph separators end lines, as QPlainTextEdit shows and saves them.
QString TextView::normalized(const QString& text) {
  if (!text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator)) return text;
  QString lines = text;
  lines.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
  return lines;
}

void TextView::insertText(const QString& text) { replaceSelection(text, TextStore::Merge::Typing); }

void TextView::replaceSelectionWith(const QString& text) {
  store_.breakMerge();
  replaceSelection(text, TextStore::Merge::No);
}

void TextView::pasteText(const QString& text) {
  // What is typed right after continues the paste's last line, not a line break.
  lastEdit_ = EditKind::Insert;
  replaceSelection(text, text.endsWith(u'\n') ? TextStore::Merge::No : TextStore::Merge::Paste);
}

// Backspace or Delete without a selection: removing a line break is a step of its own.
void TextView::removeTyped() {
  replaceSelection(QString(), anchor_.line == caret_.line ? TextStore::Merge::Typing : TextStore::Merge::No);
}

void TextView::appendLine(const QString& item) {
  TextEdit done;
  lastEdit_ = EditKind::Other;
  if (!edit([&] { return done = store_.appendLine(item); })) return;
  moveCaret(store_.end(), false);
}

void TextView::undo() {
  if (readOnly_ || !store_.canUndo()) return;
  TextEdit done;
  lastEdit_ = EditKind::Other;
  if (!edit([&] { return done = store_.undo(); }) || !done.changed()) return;
  moveCaret(done.newEnd, false);
}

void TextView::redo() {
  if (readOnly_ || !store_.canRedo()) return;
  TextEdit done;
  lastEdit_ = EditKind::Other;
  if (!edit([&] { return done = store_.redo(); }) || !done.changed()) return;
  moveCaret(done.newEnd, false);
}

void TextView::clear() { setPlainText(QString()); }

QString TextView::selectedText() const {
  try {
    return store_.text(std::min(caret_, anchor_), std::max(caret_, anchor_));
  } catch (const EOutOfMemory&) {
    return QString();
  }
}

void TextView::copy() { copySelection(); }

void TextView::cut() {
  if (readOnly_ || !hasSelection()) return;
  if (copySelection()) replaceSelection(QString(), TextStore::Merge::No);
}

void TextView::paste() {
  if (readOnly_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) pasteText(text);
}

void TextView::selectAll() {
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  anchor_ = {0, 0};
  caret_ = store_.end();
  goalX_ = -1;
  // A run of page moves goes on at the same height, as if the caret had not moved.
  const qreal pageY = pageY_;
  selectionMaybeChanged(oldCaret, oldAnchor);
  pageY_ = pageY;
  putSelectionOnX11();
  viewport()->update();
}

void TextView::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

void TextView::setCaret(TextCursor caret, bool keepAnchor) { moveCaret(store_.clamp(caret), keepAnchor); }

void TextView::moveCaret(TextCursor to, bool keepAnchor, bool keepGoalX) {
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = to;
  if (!keepAnchor) anchor_ = to;
  if (!keepGoalX) goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

void TextView::selectionMaybeChanged(TextCursor oldCaret, TextCursor oldAnchor) {
  if (caret_ != oldCaret) {
    pageY_ = -1;
    emit cursorPositionChanged();
  }
  const bool had = oldCaret != oldAnchor;
  if (had != hasSelection()) emit copyAvailable(hasSelection());
  if (had || hasSelection()) {
    if (caret_ != oldCaret || anchor_ != oldAnchor) emit selectionChanged();
  }
  restartBlink();
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  if (QAccessible::isActive() && caret_ != oldCaret) {
    QAccessibleTextCursorEvent event(this, int(store_.positionOf(caret_)));
    QAccessible::updateAccessibility(&event);
  }
  viewport()->update();
}

// A selection of many lines is not offered as the X11 primary selection: gathering it would
// stop the window at every Ctrl+A on a big text.
void TextView::putSelectionOnX11() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && hasSelection() && !selectionIsLarge()) {
    clipboard->setText(selectedText(), QClipboard::Selection);
  }
}

// ---------------------------------------------------------------- caret movement

TextCursor TextView::previousPosition(TextCursor cursor) { return layoutStep(cursor, false, QTextLayout::SkipCharacters); }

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

// The row whose text holds the column: at a wrap, the row it begins.
TextView::RowPos TextView::rowHolding(TextCursor cursor) {
  RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (row.isValid() && pos.row + 1 < layout.layout->lineCount() &&
      fromLayout(layout, row.textStart() + row.textLength()) <= cursor.column) {
    ++pos.row;
  }
  return pos;
}

std::pair<TextCursor, TextCursor> TextView::rowAround(TextCursor cursor) {
  cursor = store_.clamp(cursor);
  const RowPos pos = rowHolding(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (!row.isValid()) return {cursor, cursor};
  return {{cursor.line, fromLayout(layout, row.textStart())}, {cursor.line, fromLayout(layout, row.textStart() + row.textLength())}};
}

TextCursor TextView::rowStart(TextCursor cursor, bool end) {
  const RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (!row.isValid()) return cursor;
  if (!end) return {cursor.line, fromLayout(layout, row.textStart())};
  qsizetype column = fromLayout(layout, row.textStart() + row.textLength());
  const bool lastRow = pos.row + 1 == layout.layout->lineCount() &&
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

  if (readOnly_) {
    event->ignore();
    return;
  }
  // Deleting a selection is a step of its own. The goal column is the caret's afterwards, even
  // where there was nothing to delete.
  if (event->key() == Qt::Key_Backspace || event == QKeySequence::Delete) goalX_ = -1;
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (hasSelection()) return replaceSelection(QString(), TextStore::Merge::No);
    anchor_ = previousPosition(caret_);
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

// Running out of memory while handling an event ends the handling, never the program: what was
// being laid out is forgotten, the text is as the store left it.
template <class F>
bool TextView::guarded(F&& handle) {
  try {
    return handle();
  } catch (const std::bad_alloc&) {
  } catch (const EOutOfMemory&) {
  }
  layouts_.clear();
  lines_.clear();
  rowIndexDirty_ = true;
  emit outOfMemory(EOutOfMemory().message());
  return true;
}

bool TextView::viewportEvent(QEvent* e) {
  return guarded([&] { return QAbstractScrollArea::viewportEvent(e); });
}

bool TextView::event(QEvent* e) {
  return guarded([&] { return handleEvent(e); });
}

bool TextView::handleEvent(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Editing keys are the view's, not the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(e);
    const bool editing = key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste ||
                         key == QKeySequence::SelectAll || key == QKeySequence::Undo || key == QKeySequence::Redo ||
                         key == QKeySequence::Delete || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                         key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                         IsTypedText(key);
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

// ---------------------------------------------------------------- mouse

// A click ends an input method's composing as QPlainTextEdit does: the input method is asked
// to commit it, and what it leaves is cleared. A click on the composed text itself goes to the
// input method.
bool TextView::preeditTakesClick(QPoint point) {
  if (preedit_.isEmpty()) return false;
  const QRect start = cursorRect(caret_);
  const QRect preedit(start.left(), start.top(), fontMetrics().horizontalAdvance(preedit_), start.height());
  if (preedit.contains(point)) {
    const Layout& layout = layoutOf(caret_.line, segmentOf(caret_.line, caret_.column));
    const QTextLine row = layout.layout->lineAt(rowOf(caret_).row);
    const int at = row.isValid() ? row.xToCursor(point.x() - kMargin) - layout.preeditAt : 0;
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
    dragUnit_ = Unit::Line;
    dragOrigin_ = at;
    anchor_ = {at.line, 0};
    moveCaret(lineEndWithBreak(at.line), true);
    dragging_ = true;
    return;
  }
  dragUnit_ = Unit::Char;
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
  dragUnit_ = Unit::Word;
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

void TextView::dragTo(QPoint point) {
  const TextCursor at = cursorAt(point);
  switch (dragUnit_) {
    case Unit::Char:
      moveCaret(at, true);
      break;
    case Unit::Word:
      if (at < dragOrigin_) {
        anchor_ = std::max(anchor_, caret_);
        moveCaret(wordAround(at).first, true);
      } else {
        anchor_ = std::min(anchor_, caret_);
        moveCaret(wordAround(at).second, true);
      }
      break;
    case Unit::Line:
      if (at.line < dragOrigin_.line) {
        anchor_ = lineEndWithBreak(dragOrigin_.line);
        moveCaret({at.line, 0}, true);
      } else {
        anchor_ = {dragOrigin_.line, 0};
        moveCaret(lineEndWithBreak(at.line), true);
      }
      break;
  }
}

// One tick of the selection going on: a row, more the farther the pointer is from the text.
void TextView::autoScrollStep() {
  if (!dragging_) {
    autoScroll_.stop();
    return;
  }
  const int height = viewport()->height();
  const int beyond = dragPoint_.y() < 0 ? -dragPoint_.y() : dragPoint_.y() - height + 1;
  if (beyond <= 0) {
    autoScroll_.stop();
    return;
  }
  const int rows = 1 + beyond / rowHeight();
  RowPos top = top_;
  for (int i = 0; i < rows; ++i) {
    if (!(dragPoint_.y() < 0 ? previousRow(top) : nextRow(top))) break;
  }
  scrollToRow(top);
  dragTo(QPoint(dragPoint_.x(), std::clamp(dragPoint_.y(), 0, height - 1)));
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    autoScroll_.stop();
    putSelectionOnX11();
  }
}

// ---------------------------------------------------------------- menu, focus, input method

QMenu* TextView::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  auto tr = [](const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); };
  auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu->addAction(tr(text) + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  const bool canEdit = !readOnly_;
  if (canEdit) {
    add("&Undo", QKeySequence::Undo, store_.canUndo(), &TextView::undo);
    add("&Redo", QKeySequence::Redo, store_.canRedo(), &TextView::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, hasSelection(), &TextView::cut);
  }
  add("&Copy", QKeySequence::Copy, hasSelection(), &TextView::copy);
  if (canEdit) {
    add("&Paste", QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), &TextView::paste);
    QAction* remove = menu->addAction(tr("Delete"));
    remove->setEnabled(hasSelection());
    connect(remove, &QAction::triggered, this, [this] { replaceSelection(QString(), TextStore::Merge::No); });
  }
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !(store_.lineCount() == 1 && store_.lineLength(0) == 0), &TextView::selectAll);
  return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restartBlink();
  viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void TextView::restartBlink() {
  caretShown_ = true;
  const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && interval > 0) blink_.start(interval, this);
  else blink_.stop();
}

void TextView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update();
  } else if (event->timerId() == tripleClick_.timerId()) {
    tripleClick_.stop();
  } else if (event->timerId() == autoScroll_.timerId()) {
    autoScrollStep();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void TextView::inputMethodEvent(QInputMethodEvent* event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    if (event->replacementLength() > 0 && !hasSelection()) {
      const qsizetype length = store_.lineLength(caret_.line);
      const qsizetype from = std::clamp<qsizetype>(caret_.column + event->replacementStart(), 0, length);
      anchor_ = {caret_.line, from};
      caret_ = {caret_.line, std::min(length, from + event->replacementLength())};
    }
    preedit_.clear();
    forgetLayoutsOf(caret_.line);
    replaceSelection(event->commitString(), TextStore::Merge::Typing);
  }
  const QString preedit = event->preeditString();
  if (preedit != preedit_ || !preedit.isEmpty()) {
    if (!preedit.isEmpty() && hasSelection()) replaceSelection(QString(), TextStore::Merge::Typing);
    preedit_ = preedit;
    preeditCursor_ = int(preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
      if (attribute.type == QInputMethodEvent::Cursor) preeditCursor_ = std::clamp(attribute.start, 0, int(preedit.size()));
    }
    forgetLayoutsOf(caret_.line);
    ensureCaretVisible();
  }
  QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  viewport()->update();
  event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<TextView*>(this);
  const QString& line = self->lineInfo(caret_.line).text;
  const qsizetype windowStart = std::max<qsizetype>(0, caret_.column - kImWindow);
  const qsizetype windowEnd = std::min(line.size(), caret_.column + kImWindow);
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle:
      return QRectF(self->caretRect().translated(viewport()->geometry().topLeft()));
    case Qt::ImAnchorRectangle:
      return QRectF(self->caretRect().translated(viewport()->geometry().topLeft()));
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return int(caret_.column - windowStart);
    case Qt::ImAnchorPosition:
      return int(anchor_.line == caret_.line ? std::clamp(anchor_.column, windowStart, windowEnd) - windowStart
                                             : caret_.column - windowStart);
    case Qt::ImSurroundingText:
      return line.mid(windowStart, windowEnd - windowStart);
    case Qt::ImTextBeforeCursor:
      return line.mid(windowStart, caret_.column - windowStart);
    case Qt::ImTextAfterCursor:
      return line.mid(caret_.column, windowEnd - caret_.column);
    case Qt::ImCurrentSelection:
      return anchor_.line == caret_.line ? selectedText() : QString();
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    case Qt::ImReadOnly:
      return readOnly_;
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace kv
