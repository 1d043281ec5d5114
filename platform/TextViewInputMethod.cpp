// An input method on a TextView: the preedit shown at the caret, commits typed in as keys are,
// and what the method may ask of the text around the caret.
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextLine>

#include <algorithm>

#include "platform/TextView.h"

namespace kv {

namespace {

// The text around the caret an input method gets: a window, not a line of millions.
constexpr qsizetype kImWindow = 1024;

}  // namespace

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
    // Each commit is an undo step of its own, as in QPlainTextEdit; keys typed right after it
    // join it.
    store_.breakMerge();
    lastEdit_ = EditKind::Insert;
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
  // Looking up the line and the caret's rectangle fills caches, which a const method could not do
  // otherwise.
  auto* self = const_cast<TextView*>(this);
  const QString& line = self->lineInfo(caret_.line).text;
  // Positions and texts below share this window. At column 5000 of 9000 it spans 3976 to 6024 and
  // the cursor is reported as 1024; changing one answer's origin alone would put the others out of
  // step.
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
      // An anchor on another line is reported at the caret, as if nothing were selected; one on
      // this line but outside the window is moved to its edge.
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
