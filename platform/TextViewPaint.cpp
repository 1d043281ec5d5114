// What a TextView shows: painting the rows from the top one with the selection and the caret,
// where a place of the text is drawn, which place lies at a point, and the rows for printing.
#include <QPaintEvent>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "platform/TextView.h"

namespace kv {

void TextView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRectF asked(event->rect());
  const QPalette& pal = palette();
  const TextCursor selFrom = std::min(caret_, anchor_), selTo = std::max(caret_, anchor_);
  const bool drawCaret = hasFocus() && !readOnly_ && caretShown_;
  const int height = viewport()->height();
  RowPos pos = top_;
  qreal y = topY(top_);
  while (y < height && pos.line < store_.lineCount()) {
    const LineInfo& info = lineInfo(pos.line);
    const qsizetype segmentEnd = this->segmentEnd(pos.line, pos.segment);
    const bool lastSegment = pos.segment + 1 == segmentCount(pos.line);
    Layout& layout = layoutOf(pos.line, pos.segment);
    QTextLayout& text = *layout.layout;
    const QTextLine first = text.lineAt(std::min(pos.row, layout.rows - 1));
    const QTextLine last = text.lineAt(layout.rows - 1);
    const QPointF origin(kMargin, y - (first.isValid() ? first.y() : 0));

    QList<QTextLayout::FormatRange> selections;
    if (selFrom != selTo && pos.line >= selFrom.line && pos.line <= selTo.line) {
      const qsizetype from = std::max(pos.line == selFrom.line ? selFrom.column : 0, layout.start);
      const qsizetype to = std::min(pos.line == selTo.line ? selTo.column : info.text.size(), segmentEnd);
      if (from < to) {
        QTextLayout::FormatRange range;
        range.start = toLayout(layout, from);
        range.length = toLayout(layout, to) - range.start;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
      }
    }
    // Only the segments in the part of the screen asked for are drawn, row by row.
    const qreal bottom = origin.y() + (last.isValid() ? last.y() + last.height() : rowHeight());
    if (bottom <= asked.top() || y >= asked.bottom()) {
      y = bottom;
      pos = lastSegment ? RowPos{pos.line + 1, 0, 0} : RowPos{pos.line, pos.segment + 1, 0};
      continue;
    }
    painter.setPen(pal.color(QPalette::Text));
    // The row the layout has past the segment's own is the next segment's first.
    const bool clipped = layout.rows < text.lineCount() && last.isValid();
    if (clipped) painter.setClipRect(QRectF(0, 0, viewport()->width(), origin.y() + last.y() + last.height()));
    text.draw(&painter, origin, selections, asked);
    if (clipped) painter.setClipping(false);
    if (lastSegment && selFrom != selTo && pos.line >= selFrom.line && pos.line < selTo.line) {
      // The selected line break: a space's width after the last row.
      if (last.isValid()) {
        const QRectF mark(origin.x() + last.naturalTextWidth(), origin.y() + last.y(),
                          fontMetrics().horizontalAdvance(u' '), last.height());
        painter.fillRect(mark, pal.brush(QPalette::Highlight));
      }
    }
    if (drawCaret && pos.line == caret_.line && caret_.column >= layout.start &&
        (caret_.column < segmentEnd || (lastSegment && caret_.column == segmentEnd))) {
      const int at = layout.preeditAt >= 0 ? layout.preeditAt + preeditCursor_ : toLayout(layout, caret_.column);
      text.drawCursor(&painter, origin, at, 1);
    }
    y = origin.y() + (last.isValid() ? last.y() + last.height() : rowHeight());
    if (!lastSegment) {
      pos = {pos.line, pos.segment + 1, 0};
    } else {
      pos = {pos.line + 1, 0, 0};
    }
  }
}

std::pair<int, int> TextView::lineBand(qsizetype line) {
  const int height = viewport()->height();
  RowPos pos = top_;
  qreal y = topY(top_), top = -1;
  while (y < height && pos.line <= line) {
    if (pos.line == line && top < 0) top = y;
    y += rowPixels(pos);
    if (!nextRow(pos)) break;
  }
  if (top < 0) return {height, height};
  return {int(std::floor(top)), int(std::ceil(std::min<qreal>(y, height)))};
}

QRect TextView::caretRect() { return cursorRect(caret_); }

QRect TextView::cursorRect(TextCursor cursor) {
  cursor = store_.clamp(cursor);
  const RowPos cursorRow = rowOf(cursor);
  RowPos pos = top_;
  qreal y = topY(top_);
  const int height = viewport()->height();
  // Walk down from the top row to the cursor's, within the screen.
  while (pos != cursorRow && y < height) {
    y += rowPixels(pos);
    if (!nextRow(pos)) break;
  }
  const Layout& layout = layoutOf(cursorRow.line, cursorRow.segment);
  const int at = cursor == caret_ && layout.preeditAt >= 0 ? layout.preeditAt + preeditCursor_ : toLayout(layout, cursor.column);
  const QTextLine row = layout.layout->lineAt(cursorRow.row);
  const qreal x = row.isValid() ? row.cursorToX(at) : 0;
  const int h = row.isValid() ? int(std::ceil(row.height())) : rowHeight();
  if (pos != cursorRow) y = cursorRow < top_ ? -h : height;  // off the screen
  return QRect(int(kMargin + x), int(y), 1, h);
}

QStringList TextView::displayedLines() {
  QStringList rows;
  for (qsizetype line = 0; line < store_.lineCount(); ++line) {
    // The segments the screen uses, as kept up to date through edits.
    const QString text = lineInfo(line).text;
    for (qsizetype s = 0; s < segmentCount(line); ++s) {
      const qsizetype begin = segmentBegin(line, s);
      const QString segment = text.mid(begin, segmentEnd(line, s) - begin);
      const std::unique_ptr<QTextLayout> layout = makeLayout(segment, -1, QString());
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        rows.append(segment.mid(row.textStart(), row.textLength()));
      }
    }
  }
  return rows;
}

TextCursor TextView::cursorAt(QPoint point) {
  RowPos pos = top_;
  qreal y = topY(top_);
  const qreal x = point.x() - kMargin;
  // Above the top row: the rows above it, a few at most; above the first row of all, in the
  // margin or beyond, the start of the text, as QPlainTextEdit finds it.
  for (int above = 0; point.y() < y && above < 4; ++above) {
    if (!previousRow(pos)) return {};
    y -= rowPixels(pos);
  }
  for (;;) {
    const Layout& layout = layoutOf(pos.line, pos.segment);
    const QTextLine row = layout.layout->lineAt(pos.row);
    const qreal h = row.isValid() ? row.height() : rowHeight();
    if (point.y() < y + h || !nextRow(pos)) {
      if (!row.isValid()) return {pos.line, layout.start};
      if (point.y() >= y + h) return store_.end();
      return {pos.line, fromLayout(layout, row.xToCursor(x))};
    }
    y += h;
    if (y > viewport()->height() + 4 * h && point.y() >= y) {
      // Far below: one row past the screen is as far as a drag reaches at a time.
      return {pos.line, fromLayout(layoutOf(pos.line, pos.segment), layoutOf(pos.line, pos.segment).layout->lineAt(pos.row).xToCursor(x))};
    }
  }
}

}  // namespace kv
