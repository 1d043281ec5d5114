// The view's text and its edits: every change goes through edit(), which reports running out of
// memory and keeps the rows, the scroll bar and the signals up to date; undo steps, the
// clipboard, the selection, and the events every handler runs inside of.
#include "platform/TextView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>

#include <algorithm>

#include "platform/TextViewAccessible.h"

namespace kv {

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
  longLineWidths_.clear();
  rowIndexDirty_ = true;
  sampledUnits_ = -1;
  updateScrollBar();
  viewport()->update();
  emit textReplaced();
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
bool TextView::edit(F&& change, bool throwing) {
  // The text is not complete until the build has finished.
  if (store_.building()) {
    removedText_.clear();
    return false;
  }
  // The view's copies of lines would make the store copy a line it changes in place.
  for (auto& [line, info] : lines_) {
    info.text = QString();
    info.hasText = false;
  }
  TextEdit done;
  try {
    done = change();
  } catch (const EOutOfMemory& e) {
    removedText_.clear();
    if (throwing) throw;
    emit outOfMemory(e.message());
    return false;
  }
  afterEdit(done);
  ++editSerial_;
  return true;
}

void TextView::afterEdit(const TextEdit& edit) {
  if (!edit.changed()) {
    removedText_.clear();
    return;
  }
  if (edit.from.line == edit.oldEnd.line && edit.from.line == edit.newEnd.line) {
    resegment(edit.from.line, edit.from.column, edit.oldEnd.column, edit.newEnd.column);
  } else {
    resegmentLines(edit);
  }
  // An edit within a line changes one chunk in place, or puts one chunk in its place.
  const qsizetype chunk = store_.chunkOf(edit.from.line);
  const bool withinLine = edit.from.line == edit.oldEnd.line && edit.from.line == edit.newEnd.line;
  if (!rowIndexDirty_ && withinLine && store_.chunkCount() == qsizetype(chunkSerials_.size()) &&
      (editedChunk_ < 0 || editedChunk_ == chunk)) {
    editedChunk_ = chunk;
  } else {
    rowIndexDirty_ = true;
  }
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
  emit edited(edit);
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
  // them, and so do Backspaces and Deletes; typing after deleting and deleting after typing
  // start a new one.
  const EditKind kind = merge == TextStore::Merge::No ? EditKind::Other
                        : !text.isEmpty()                ? EditKind::Insert
                                                         : EditKind::Remove;
  if (kind != lastEdit_) store_.breakMerge();
  // What assistive technology is told was removed.
  if (QAccessible::isActive()) removedText_ = store_.text(from, to);
  // Within one line, with the screen's top row staying and the line's rows ending where they
  // did, only the line's rows change on the screen.
  const RowPos oldTop = top_;
  const std::pair<int, int> oldBand = from.line == to.line ? lineBand(from.line) : std::pair<int, int>(0, 0);
  holdUpdates_ = true;
  updateHeld_ = false;
  const auto release = qScopeGuard([&] {
    holdUpdates_ = false;
    if (updateHeld_) viewport()->update();
  });
  TextEdit done;
  if (!edit([&] { return done = store_.replace(from, to, normalized(text), merge); })) return;
  lastEdit_ = kind;
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = anchor_ = done.newEnd;
  goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
  if (!updateHeld_ || from.line != to.line || done.newEnd.line != from.line || top_ != oldTop) return;
  const std::pair<int, int> band = lineBand(from.line);
  if (band.second != oldBand.second) return;
  updateHeld_ = false;
  const int top = std::min(band.first, oldBand.first);
  if (band.second > top) viewport()->update(QRect(0, top, viewport()->width(), band.second - top));
}

// Line and paragraph separators end lines, as QPlainTextEdit shows and saves them; each is a
// line break of its own, also after a carriage return.
QString TextView::normalized(const QString& text) {
  if (!text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator)) return text;
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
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
  if (!edit([&] { return done = store_.appendLine(item); }, true)) return;
  moveCaret(store_.end(), false);
}

void TextView::appendRecord(const QString& header, const TextStore& body, const QString& separator) {
  lastEdit_ = EditKind::Other;
  const TextCursor from = store_.end();
  const auto append = [&] {
    store_.appendLine(header);
    try {
      store_.appendLine(body);
      store_.appendLine(separator);
    } catch (...) {
      store_.remove(from, store_.end());
      throw;
    }
    return TextEdit{from, from, store_.end()};
  };
  if (!edit(append, true)) return;
  moveCaret(store_.end(), false);
}

void TextView::undo() {
  if (readOnly_ || !store_.canUndo()) return;
  TextEdit done;
  lastEdit_ = EditKind::Other;
  if (QAccessible::isActive()) removedText_ = store_.undoRemoves();
  if (!edit([&] { return done = store_.undo(); }) || !done.changed()) return;
  moveCaret(done.newEnd, false);
}

void TextView::redo() {
  if (readOnly_ || !store_.canRedo()) return;
  TextEdit done;
  lastEdit_ = EditKind::Other;
  if (QAccessible::isActive()) removedText_ = store_.redoRemoves();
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
  // What a long copy gathered is the text as it was: it is removed only if it still is.
  const quint64 serial = editSerial_;
  if (copySelection() && editSerial_ == serial) replaceSelection(QString(), TextStore::Merge::No);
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
  updateViewport();
}

void TextView::updateViewport() {
  if (holdUpdates_) updateHeld_ = true;
  else viewport()->update();
}

// A selection of many lines is not offered as the X11 primary selection: gathering it would
// stop the window at every Ctrl+A on a big text.
void TextView::putSelectionOnX11() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && hasSelection() && !selectionIsLarge()) {
    clipboard->setText(selectedText(), QClipboard::Selection);
  }
}

// ---------------------------------------------------------------- events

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

// ---------------------------------------------------------------- menu, focus, blinking

QMenu* TextView::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  auto tr = [](const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); };
  auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu->addAction(tr(text) + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  // While text is still coming in it can be read and copied, not edited.
  const bool canEdit = !readOnly_ && !store_.building();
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

}  // namespace kv
