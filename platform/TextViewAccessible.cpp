/*
 * Answers assistive technology's questions about a text view and carries out its edits. A factory
 * installed once makes one of these objects for each view. The object keeps no text or caret of
 * its own: each query reads the view's store, caret and anchor at that moment. Offsets become line
 * and column through the store's cursorAt and go back through positionOf, while points and
 * rectangles pass between screen and viewport coordinates. Deleting and inserting both go through
 * replaceText, which selects the range and then replaces the selection.
 */
#include "platform/TextViewAccessible.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <mutex>

#include "platform/TextView.h"

namespace kv {

namespace {

// How far from the offset a long line is read for a character or a sentence.
constexpr qsizetype kReach = 4096;

// QAccessible asks with the name of the object's class and then of its base classes, so a class
// derived from the view gets here too. The name must carry the namespace, as the meta-object
// spells it; null leaves the object to other factories.
QAccessibleInterface* Create(const QString& className, QObject* object) {
  if (className == QLatin1String("kv::TextView") && object && object->isWidgetType()) {
    return new TextViewAccessible(static_cast<TextView*>(object));
  }
  return nullptr;
}

}  // namespace

TextViewAccessible::TextViewAccessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void TextViewAccessible::Install() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(Create); });
}

// The cast holds because the constructor accepts nothing but a TextView.
TextView* TextViewAccessible::view() const { return static_cast<TextView*>(widget()); }

QAccessible::State TextViewAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = !view()->isReadOnly();
  s.readOnly = view()->isReadOnly();
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

QString TextViewAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Value) return view()->toPlainText();
  return QAccessibleWidget::text(type);
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The casts matter: each base lies at its own address within the object, and a void pointer
  // loses the type that would adjust it.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // With no selection, or an index other than 0, both offsets stay 0.
  if (selectionIndex != 0 || !view()->hasSelection()) return;
  // Caret and anchor are put in text order, so a selection made backwards from 8 to 3 is still
  // reported as 3 to 8.
  const TextStore& store = view()->store();
  *startOffset = int(store.positionOf(std::min(view()->caret(), view()->anchor())));
  *endOffset = int(store.positionOf(std::max(view()->caret(), view()->anchor())));
}

int TextViewAccessible::selectionCount() const { return view()->hasSelection() ? 1 : 0; }

// The view has a single selection, so adding one replaces it.
void TextViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TextViewAccessible::removeSelection(int selectionIndex) {
  // Setting the caret where it already is, without keeping the anchor, brings the anchor to it and
  // so ends the selection.
  if (selectionIndex == 0) view()->setCaret(view()->caret());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  const TextStore& store = view()->store();
  // The order counts: the first call puts caret and anchor at the start, the second moves only the
  // caret. For 3 and 8 the anchor ends at 3 and the caret at 8.
  view()->setCaret(store.cursorAt(startOffset));
  view()->setCaret(store.cursorAt(endOffset), true);
}

int TextViewAccessible::cursorPosition() const { return int(view()->store().positionOf(view()->caret())); }

void TextViewAccessible::setCursorPosition(int position) { view()->setCaret(view()->store().cursorAt(position)); }

QString TextViewAccessible::text(int startOffset, int endOffset) const {
  const TextStore& store = view()->store();
  return store.text(store.cursorAt(startOffset), store.cursorAt(endOffset));
}

int TextViewAccessible::characterCount() const { return int(view()->store().length()); }

QRect TextViewAccessible::characterRect(int offset) const {
  TextView* v = view();
  const QRect caret = v->cursorRect(v->store().cursorAt(offset));
  // Carets at x 40 and 48 on one row give a width of 8. Where the next caret is on another row or
  // not further right, as at a line break, the width is 1.
  const QRect next = v->cursorRect(v->store().cursorAt(offset + 1));
  // From the caret's place before the character to the one after it, on the same row.
  const int width = next.top() == caret.top() && next.left() > caret.left() ? next.left() - caret.left() : 1;
  return QRect(caret.topLeft(), QSize(width, caret.height())).translated(v->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const {
  TextView* v = view();
  return int(v->store().positionOf(v->cursorAtPoint(v->viewport()->mapFromGlobal(point))));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int) { setCursorPosition(startIndex); }

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return QString();
}

// As QPlainTextEdit answers, from the line that holds the offset: a character is the grapheme
// cluster from it (a line break at a line's end), a word what a double click selects, a
// sentence the one of the line's that holds it, a paragraph the line without its break. Only
// the line's text near the offset is read, so a query costs the same in a text of any size.
QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
  *startOffset = *endOffset = -1;
  TextView* v = view();
  const TextStore& store = v->store();
  // An offset equal to the length is valid: it is the caret's place after the last character.
  if (offset < 0 || offset > store.length()) return QString();
  const TextCursor at = store.cursorAt(offset);
  const qsizetype lineLength = store.lineLength(at.line);
  auto answer = [&](TextCursor from, TextCursor to) {
    *startOffset = int(store.positionOf(from));
    *endOffset = int(store.positionOf(to));
    return store.text(from, to);
  };
  switch (boundaryType) {
    case QAccessible::CharBoundary: {
      // At a line's end the character is the break, up to the start of the next line; clamp is for
      // the last line, which has no next.
      if (at.column == lineLength) return answer(at, store.clamp({at.line + 1, 0}));
      const qsizetype reach = std::min(lineLength, at.column + kReach);
      // The excerpt begins at the offset, so the first boundary found is the cluster's length: a
      // letter and its combining accent at column 5 give 2, hence columns 5 to 7.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, store.text(at, {at.line, reach}));
      const qsizetype next = graphemes.toNextBoundary();
      return answer(at, {at.line, next > 0 ? at.column + next : reach});
    }
    case QAccessible::WordBoundary: {
      const auto [from, to] = v->wordAround(at);
      return answer(from, to);
    }
    case QAccessible::SentenceBoundary: {
      // In a line of 10000 units, column 5000 reads columns 904 to 9096, and the offset is at 4096
      // within that excerpt. A sentence reaching beyond the excerpt is cut at its edge.
      const qsizetype first = std::max<qsizetype>(0, at.column - kReach);
      const qsizetype last = std::min(lineLength, at.column + kReach);
      const QString near = store.text({at.line, first}, {at.line, last});
      QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, near);
      const qsizetype within = at.column - first;
      sentences.setPosition(within);
      qsizetype from = within;
      // Steps back only when the offset isn't already a sentence's start, or the sentence before
      // would be answered. The search for the end then goes on from the start found.
      if (!(sentences.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) from = sentences.toPreviousBoundary();
      qsizetype to = sentences.toNextBoundary();
      // The finder gives -1 when it has no boundary that way, as in an empty line; the excerpt's
      // edges stand in.
      if (from < 0) from = 0;
      if (to < 0) to = near.size();
      return answer({at.line, first + from}, {at.line, first + to});
    }
    case QAccessible::LineBoundary: {
      const auto [from, to] = v->rowAround(at);
      return answer(from, to);
    }
    case QAccessible::ParagraphBoundary:
      return answer({at.line, 0}, {at.line, lineLength});
    case QAccessible::NoBoundary:
      return answer({}, store.end());
  }
  return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void TextViewAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  // Checked before the selection is touched, so a read-only view keeps its caret and selection;
  // deleteText and insertText rely on this check.
  if (view()->isReadOnly()) return;
  // Equal offsets leave nothing selected, which makes the replacement a plain insertion; an empty
  // text makes it a deletion.
  setSelection(0, startOffset, endOffset);
  view()->replaceSelectionWith(text);
}

}  // namespace kv
