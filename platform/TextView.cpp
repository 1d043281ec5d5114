#include "platform/TextView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>
#include <QTextLine>

#include <algorithm>

#include "platform/TextViewAccessible.h"

namespace kv {

namespace {

// The text around the caret an input method gets: a window, not a line of millions.
constexpr qsizetype kImWindow = 1024;

enum class CharClass { Space, Word, Other };

CharClass ClassOf(QChar c) {
  if (c.isSpace()) return CharClass::Space;
  if (c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate()) return CharClass::Word;
  return CharClass::Other;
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
  caret_ = anchor_ = {};
  top_ = {};
  goalX_ = -1;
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
  top_.segment = std::min<qsizetype>(top_.segment, qsizetype(lineInfo(top_.line).starts.size()) - 1);
  top_.row = std::min(top_.row, rowCount(top_.line, top_.segment) - 1);
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, int(store_.positionOf(edit.from)), QString(),
                                     store_.text(edit.from, edit.newEnd));
    QAccessible::updateAccessibility(&event);
  }
  emit textChanged();
  emit undoAvailable(store_.canUndo());
  emit redoAvailable(store_.canRedo());
}

void TextView::replaceSelection(const QString& text, TextStore::Merge merge) {
  if (readOnly_) return;
  const TextCursor from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  TextEdit done;
  if (!edit([&] { return done = store_.replace(from, to, text, merge); })) return;
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = anchor_ = done.newEnd;
  goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

void TextView::insertText(const QString& text) { replaceSelection(text, TextStore::Merge::Typing); }

void TextView::replaceSelectionWith(const QString& text) {
  store_.breakMerge();
  replaceSelection(text, TextStore::Merge::No);
}

void TextView::appendLine(const QString& item) {
  TextEdit done;
  if (!edit([&] { return done = store_.appendLine(item); })) return;
  moveCaret(store_.end(), false);
}

void TextView::appendLine(const TextStore& item) {
  TextEdit done;
  if (!edit([&] { return done = store_.appendLine(item); })) return;
  moveCaret(store_.end(), false);
}

void TextView::undo() {
  if (readOnly_) return;
  TextEdit done;
  if (!edit([&] { return done = store_.undo(); }) || !done.changed()) return;
  moveCaret(done.newEnd, false);
}

void TextView::redo() {
  if (readOnly_) return;
  TextEdit done;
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

void TextView::copy() {
  if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TextView::cut() {
  if (readOnly_ || !hasSelection()) return;
  copy();
  replaceSelection(QString(), TextStore::Merge::No);
}

void TextView::paste() {
  if (readOnly_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) replaceSelectionWith(text);
}

void TextView::selectAll() {
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  anchor_ = {0, 0};
  caret_ = store_.end();
  selectionMaybeChanged(oldCaret, oldAnchor);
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
  store_.breakMerge();
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

void TextView::selectionMaybeChanged(TextCursor oldCaret, TextCursor oldAnchor) {
  if (caret_ != oldCaret) emit cursorPositionChanged();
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

void TextView::putSelectionOnX11() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && hasSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

// ---------------------------------------------------------------- caret movement

TextCursor TextView::previousPosition(TextCursor cursor) {
  if (cursor.column == 0) return cursor.line > 0 ? TextCursor{cursor.line - 1, store_.lineLength(cursor.line - 1)} : cursor;
  const QString& text = lineInfo(cursor.line).text;
  qsizetype column = cursor.column - 1;
  if (column > 0 && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) --column;
  return {cursor.line, column};
}

TextCursor TextView::nextPosition(TextCursor cursor) {
  const QString& text = lineInfo(cursor.line).text;
  if (cursor.column >= text.size()) return cursor.line + 1 < store_.lineCount() ? TextCursor{cursor.line + 1, 0} : cursor;
  qsizetype column = cursor.column + 1;
  if (column < text.size() && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) ++column;
  return {cursor.line, column};
}

// Ctrl+Left: to the start of this word or the one before.
TextCursor TextView::wordStart(TextCursor cursor) {
  if (cursor.column == 0) return previousPosition(cursor);
  const QString& text = lineInfo(cursor.line).text;
  qsizetype c = cursor.column;
  while (c > 0 && ClassOf(text[c - 1]) == CharClass::Space) --c;
  if (c > 0) {
    const CharClass kind = ClassOf(text[c - 1]);
    while (c > 0 && ClassOf(text[c - 1]) == kind) --c;
  }
  return {cursor.line, c};
}

// Ctrl+Right: past this word and the spaces after it.
TextCursor TextView::wordEnd(TextCursor cursor) {
  const QString& text = lineInfo(cursor.line).text;
  if (cursor.column >= text.size()) return nextPosition(cursor);
  qsizetype c = cursor.column;
  const CharClass kind = ClassOf(text[c]);
  if (kind != CharClass::Space) {
    while (c < text.size() && ClassOf(text[c]) == kind) ++c;
  }
  while (c < text.size() && ClassOf(text[c]) == CharClass::Space) ++c;
  return {cursor.line, c};
}

qreal TextView::caretX() {
  const RowPos pos = rowOf(caret_);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return row.isValid() ? row.cursorToX(toLayout(layout, caret_.column)) : 0;
}

TextCursor TextView::verticalMove(TextCursor from, int rows, qreal x) {
  RowPos pos = rowOf(from);
  for (int i = 0; i < std::abs(rows); ++i) {
    if (!(rows < 0 ? previousRow(pos) : nextRow(pos))) return rows < 0 ? TextCursor{0, 0} : store_.end();
  }
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return {pos.line, row.isValid() ? fromLayout(layout, row.xToCursor(x)) : layout.start};
}

TextCursor TextView::rowStart(TextCursor cursor, bool end) {
  const RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (!row.isValid()) return cursor;
  if (!end) return {cursor.line, fromLayout(layout, row.textStart())};
  qsizetype column = fromLayout(layout, row.textStart() + row.textLength());
  const bool lastRow = pos.row + 1 == layout.layout->lineCount() &&
                       size_t(pos.segment) + 1 == lineInfo(pos.line).starts.size();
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
  if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine)) return move(verticalMove(caret_, 1, goal()), true);
  if (is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
    return move(verticalMove(caret_, -1, goal()), true);
  }
  if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage) ||
      is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
    const int rows = (event->key() == Qt::Key_PageDown ? 1 : -1) * std::max(1, visibleRows() - 1);
    const qreal x = goal();
    RowPos top = top_;
    for (int i = 0; i < std::abs(rows); ++i) {
      if (!(rows < 0 ? previousRow(top) : nextRow(top))) break;
    }
    scrollToRow(top);
    return move(verticalMove(caret_, rows, x), true);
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
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (!hasSelection()) anchor_ = previousPosition(caret_);
    return replaceSelection(QString(), TextStore::Merge::Typing);
  }
  if (event == QKeySequence::Delete) {
    if (!hasSelection()) anchor_ = nextPosition(caret_);
    return replaceSelection(QString(), TextStore::Merge::Typing);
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
  const QString text = event->text();
  if (!text.isEmpty() && (text[0].isPrint() || text[0] == u'\t') && !(event->modifiers() & Qt::ControlModifier)) {
    return insertText(text);
  }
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
                         (!key->text().isEmpty() && key->text()[0].isPrint() &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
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

void TextView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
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
    moveCaret({at.line, store_.lineLength(at.line)}, true);
    dragging_ = true;
    return;
  }
  dragUnit_ = Unit::Char;
  dragging_ = true;
  dragOrigin_ = at;
  moveCaret(at, event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const TextCursor at = cursorAt(point);
  dragUnit_ = Unit::Word;
  dragOrigin_ = at;
  dragging_ = true;
  const QString& text = lineInfo(at.line).text;
  qsizetype from = at.column, to = at.column;
  if (at.column < text.size()) {
    const CharClass kind = ClassOf(text[at.column]);
    while (from > 0 && ClassOf(text[from - 1]) == kind) --from;
    while (to < text.size() && ClassOf(text[to]) == kind) ++to;
  }
  anchor_ = {at.line, from};
  moveCaret({at.line, to}, true);
  putSelectionOnX11();
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  tripleClickPoint_ = point;
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  if (point.y() < 0) {
    RowPos top = top_;
    if (previousRow(top)) scrollToRow(top);
  }
  const TextCursor at = cursorAt(point);
  switch (dragUnit_) {
    case Unit::Char:
      moveCaret(at, true);
      break;
    case Unit::Word:
      if (at < dragOrigin_) {
        anchor_ = std::max(anchor_, caret_);
        moveCaret(wordStart(nextPosition(at)), true);
      } else {
        anchor_ = std::min(anchor_, caret_);
        moveCaret(wordEnd(at), true);
      }
      break;
    case Unit::Line:
      if (at.line < dragOrigin_.line) {
        anchor_ = {dragOrigin_.line, store_.lineLength(dragOrigin_.line)};
        moveCaret({at.line, 0}, true);
      } else {
        anchor_ = {dragOrigin_.line, 0};
        moveCaret({at.line, store_.lineLength(at.line)}, true);
      }
      break;
  }
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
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
