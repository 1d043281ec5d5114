// Scrolling a TextView: the scroll bar's range estimated from the lines' lengths chunk by
// chunk, the top row, the last page, the caret kept on the screen, the wheel and resizing.
#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLine>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/TextView.h"

namespace kv {

qsizetype TextView::estimatedRows(qsizetype units) const {
  return std::max<qsizetype>(1, (units + rowWidthChars_ - 1) / rowWidthChars_);
}

// The width of a unit of the text as measured on its first lines, for the estimate: the average
// character width of a font for Chinese and Latin alike is a Chinese character's, twice a Latin
// letter's. Measured again while the text is shorter than the sample, and after a reset; the
// whole text is never counted for it.
qreal TextView::measuredUnitWidth() {
  constexpr qsizetype kSample = 4096;
  if (sampledUnits_ >= kSample) return unitWidth_;
  const QFontMetricsF metrics(font());
  qreal width = 0;
  qsizetype units = 0;
  for (qsizetype line = 0; line < store_.lineCount() && units < kSample; ++line) {
    const qsizetype take = std::min(store_.lineLength(line), kSample - units);
    const QString text = store_.text({line, 0}, {line, take});
    width += metrics.horizontalAdvance(text);
    units += text.size();
  }
  sampledUnits_ = units;
  unitWidth_ = units > 0 ? width / qreal(units) : qreal(fontMetrics().averageCharWidth());
  return unitWidth_;
}

void TextView::refreshRowIndex() {
  const qsizetype perRow = std::max<qsizetype>(1, qsizetype(lineWidth() / std::max<qreal>(1, measuredUnitWidth())));
  const bool widthChanged = perRow != rowWidthChars_ || lineWidth() != rowIndexWidth_;
  std::vector<qsizetype> sizes;
  const auto countRows = [&](qsizetype k) {
    store_.chunkLineSizes(k, sizes);
    const qsizetype first = store_.chunkInfo(k).firstLine;
    qsizetype rows = 0;
    for (size_t i = 0; i < sizes.size(); ++i) rows += estimatedLineRows(first + qsizetype(i), sizes[i]);
    return rows;
  };
  const qsizetype edited = std::exchange(editedChunk_, -1);
  if (!rowIndexDirty_ && !widthChanged && qsizetype(chunkSerials_.size()) == store_.chunkCount()) {
    if (edited < 0) return;
    // A keystroke: its chunk counted again, the places after it moved by what it gained.
    const quint64 serial = store_.chunkInfo(edited).serial;
    if (serial == chunkSerials_[size_t(edited)]) return;
    const qsizetype rows = countRows(edited);
    const qsizetype gained = rows - chunkRows_[size_t(edited)];
    chunkSerials_[size_t(edited)] = serial;
    chunkRows_[size_t(edited)] = rows;
    if (gained != 0)
      for (size_t k = size_t(edited) + 1; k < chunkRowStarts_.size(); ++k) chunkRowStarts_[k] += gained;
    return;
  }
  rowWidthChars_ = perRow;
  rowIndexWidth_ = lineWidth();
  const qsizetype count = store_.chunkCount();
  // The chunks before the first one that changed keep their figures and places as they are
  // (after an append, all but the last); of the others, the figures of chunks that did not
  // change are kept, whatever their place now.
  qsizetype same = 0;
  if (!widthChanged) {
    const qsizetype limit = std::min<qsizetype>(qsizetype(chunkSerials_.size()), count);
    while (same < limit && chunkSerials_[size_t(same)] == store_.chunkInfo(same).serial) ++same;
  }
  if (!widthChanged && count == qsizetype(chunkSerials_.size())) {
    // The chunks are where they were (an edit within lines, a keystroke): those whose serial
    // changed are counted again, the places after the first of them moved.
    for (qsizetype k = same; k < count; ++k) {
      const quint64 serial = store_.chunkInfo(k).serial;
      if (serial != chunkSerials_[size_t(k)]) {
        chunkSerials_[size_t(k)] = serial;
        chunkRows_[size_t(k)] = countRows(k);
      }
      chunkRowStarts_[size_t(k) + 1] = chunkRowStarts_[size_t(k)] + chunkRows_[size_t(k)];
    }
    rowIndexDirty_ = false;
    return;
  }
  std::unordered_map<quint64, qsizetype> known;
  if (!widthChanged) {
    known.reserve(chunkSerials_.size() - size_t(same));
    for (size_t k = size_t(same); k < chunkSerials_.size(); ++k) known.emplace(chunkSerials_[k], chunkRows_[k]);
  }
  chunkSerials_.resize(size_t(count));
  chunkRows_.resize(size_t(count));
  chunkRowStarts_.resize(size_t(count) + 1);
  chunkRowStarts_[0] = 0;
  for (qsizetype k = same; k < count; ++k) {
    const quint64 serial = store_.chunkInfo(k).serial;
    const auto it = known.find(serial);
    const qsizetype rows = it != known.end() ? it->second : countRows(k);
    chunkSerials_[size_t(k)] = serial;
    chunkRows_[size_t(k)] = rows;
    chunkRowStarts_[size_t(k) + 1] = chunkRowStarts_[size_t(k)] + rows;
  }
  rowIndexDirty_ = false;
}

qsizetype TextView::estimatedRowOf(const RowPos& pos) {
  refreshRowIndex();
  const qsizetype k = store_.chunkOf(pos.line);
  qsizetype row = chunkRowStarts_[size_t(k)];
  std::vector<qsizetype> sizes;
  store_.chunkLineSizes(k, sizes);
  const qsizetype first = store_.chunkInfo(k).firstLine;
  for (qsizetype line = first; line < pos.line; ++line) row += estimatedLineRows(line, sizes[size_t(line - first)]);
  const LineInfo& info = lineInfo(pos.line);
  if (info.text.isEmpty()) return row;
  const qsizetype start = segmentBegin(pos.line, pos.segment), end = segmentEnd(pos.line, pos.segment);
  const qsizetype unit = start + (end - start) * pos.row / rowCount(pos.line, pos.segment);
  const qsizetype lineRows = estimatedLineRows(pos.line, sizes[size_t(pos.line - first)]);
  return row + std::min(lineRows - 1, qsizetype(double(unit) / double(info.text.size()) * double(lineRows)));
}

TextView::RowPos TextView::rowAtEstimate(qsizetype row) {
  refreshRowIndex();
  row = std::clamp<qsizetype>(row, 0, std::max<qsizetype>(0, chunkRowStarts_.back() - 1));
  const qsizetype k =
      qsizetype(std::upper_bound(chunkRowStarts_.begin(), chunkRowStarts_.end() - 1, row) - chunkRowStarts_.begin()) - 1;
  std::vector<qsizetype> sizes;
  store_.chunkLineSizes(k, sizes);
  qsizetype rest = row - chunkRowStarts_[size_t(k)];
  const qsizetype first = store_.chunkInfo(k).firstLine;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const qsizetype rows = estimatedLineRows(first + qsizetype(i), sizes[i]);
    if (rest >= rows && i + 1 < sizes.size()) {
      rest -= rows;
      continue;
    }
    const qsizetype line = first + qsizetype(i);
    const LineInfo& info = lineInfo(line);
    const qsizetype unit = qsizetype(double(std::min(rest, rows - 1)) / double(rows) * double(info.text.size()));
    const qsizetype segment = segmentOf(line, unit);
    const qsizetype start = segmentBegin(line, segment), end = segmentEnd(line, segment);
    const int segmentRows = rowCount(line, segment);
    const int r = end > start ? int(std::min<qsizetype>(segmentRows - 1, (unit - start) * segmentRows / (end - start))) : 0;
    return {line, segment, r};
  }
  return {};
}

// The range is the estimated rows; wherever the estimate is off, the bar is at its end when the
// end of the text is on the screen, has no range when all of the text is, and has one whenever
// some of it is not.
void TextView::updateScrollBar() {
  refreshRowIndex();
  QScrollBar* bar = verticalScrollBar();
  const qsizetype total = chunkRowStarts_.empty() ? 1 : chunkRowStarts_.back();
  const int rows = visibleRows();
  // Every line takes a row at least: far from the last line, the end is not on the screen.
  const bool endShown = store_.lineCount() - 1 - top_.line <= rows && this->endShown();
  int maximum = int(std::min<qsizetype>(std::max<qsizetype>(0, total - rows), INT_MAX));
  if (endShown && top_ == RowPos{}) maximum = 0;
  // Text beyond the screen is always offered, whatever the estimate.
  if (!endShown) maximum = std::max(maximum, 1);
  const qsizetype estimate = estimatedRowOf(top_);
  settingScrollBar_ = true;
  bar->setRange(0, maximum);
  bar->setPageStep(rows);
  bar->setSingleStep(1);
  bar->setValue(endShown ? maximum : int(std::min<qsizetype>(estimate, std::max(0, maximum - 1))));
  settingScrollBar_ = false;
}

qreal TextView::rowPixels(const RowPos& pos) {
  const QTextLine row = layoutOf(pos.line, pos.segment).layout->lineAt(pos.row);
  return row.isValid() ? row.height() : rowHeight();
}

// The top row that shows this row last in the height (or first, when it is taller).
TextView::RowPos TextView::topShowingLast(RowPos bottom, qreal height) {
  qreal used = rowPixels(bottom);
  RowPos top = bottom;
  for (RowPos probe = bottom; previousRow(probe);) {
    used += rowPixels(probe);
    if (used > height) break;
    top = probe;
  }
  return top;
}

// Whether the row lies on the screen with the top as it is, its bottom above the screen's.
bool TextView::rowShown(const RowPos& row) {
  if (row < top_) return false;
  const qreal height = viewport()->height();
  qreal y = topY(top_);
  RowPos pos = top_;
  for (;;) {
    y += rowPixels(pos);
    if (y >= height) return false;
    if (pos == row) return true;
    if (!nextRow(pos)) return false;
  }
}

// The same as rowShown(rowOf(store_.end())) without laying out where the end lies, which in a
// long line far below the screen costs a walk through its segments.
bool TextView::endShown() {
  const qreal height = viewport()->height();
  qreal y = topY(top_);
  for (RowPos pos = top_;;) {
    y += rowPixels(pos);
    if (y >= height) return false;
    if (!nextRow(pos)) return true;
  }
}

// The last page: the rows that fit above a margin at the bottom of the screen.
qreal TextView::lastPageHeight() const { return viewport()->height() - kMargin - 1; }

// Puts the row at the top, but no lower than the top of the last page.
void TextView::scrollToRow(RowPos top) {
  const qreal height = lastPageHeight();
  qreal y = 0;
  RowPos probe = top;
  bool pastEnd = false;
  for (;;) {
    y += rowPixels(probe);
    if (y > height) break;
    if (!nextRow(probe)) {
      pastEnd = true;
      break;
    }
  }
  top_ = pastEnd ? std::min(top, topShowingLast(probe, height)) : top;
  updateScrollBar();
  updateViewport();
}

void TextView::scrollContentsBy(int, int) {
  if (settingScrollBar_) return;
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == bar->maximum() && bar->maximum() > 0) {
    // The estimate may be off: the end of the scroll bar is the end of the text.
    const TextCursor end = store_.end();
    scrollToRow(rowOf(end));
    return;
  }
  RowPos top = rowAtEstimate(bar->value());
  top_ = top;
  viewport()->update();
}

void TextView::ensureCaretVisible() {
  const RowPos caretRow = rowOf(caret_);
  if (caretRow < top_) top_ = caretRow;
  else if (!rowShown(caretRow)) {
    const qreal height = viewport()->height();
    RowPos top = topShowingLast(caretRow, height);
    // At the very top the margin above the first row takes room too.
    if (top == RowPos{} && top != caretRow) {
      qreal bottom = kMargin;
      for (RowPos pos = top;; nextRow(pos)) {
        bottom += rowPixels(pos);
        if (pos == caretRow) break;
      }
      if (bottom > height) nextRow(top);
    }
    top_ = top;
  }
  updateScrollBar();
  updateViewport();
}

// As a scroll bar takes the wheel: a notch scrolls the desktop's wheel lines, what a touchpad
// sends in smaller steps adds up until it makes a row, never more than a page at a time; with
// Ctrl or Shift a notch scrolls a page (Ctrl zooms a read-only view). Only a device that sends
// no angle scrolls by pixels.
void TextView::wheelEvent(QWheelEvent* event) {
  const int angle = event->angleDelta().y();
  if (angle == 0 && event->pixelDelta().y() == 0) {
    event->ignore();
    return;
  }
  if ((event->modifiers() & Qt::ControlModifier) && readOnly_ && angle != 0) {
    wheelZoom_ += angle / 120.0;
    const int steps = int(wheelZoom_);
    wheelZoom_ -= steps;
    if (steps != 0) zoomBy(steps);
    event->accept();
    return;
  }
  const int page = pageRows();
  int steps = 0;
  if (angle == 0) {
    const int pixels = event->pixelDelta().y();
    if ((pixels > 0) != (wheelPixels_ > 0)) wheelPixels_ = 0;
    wheelPixels_ += pixels;
    steps = wheelPixels_ / rowHeight();
    wheelPixels_ -= steps * rowHeight();
  } else if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
    steps = std::clamp(int(angle / 120.0 * page), -page, page);
    wheelRows_ = 0;
  } else {
    const qreal rows = angle / 120.0 * std::max(1, QApplication::wheelScrollLines());
    if (wheelRows_ != 0 && (rows > 0) != (wheelRows_ > 0)) wheelRows_ = 0;
    wheelRows_ += rows;
    steps = std::clamp(int(wheelRows_), -page, page);
    wheelRows_ -= int(wheelRows_);
  }
  RowPos top = top_;
  for (int i = 0; i < std::abs(steps); ++i) {
    if (!(steps < 0 ? nextRow(top) : previousRow(top))) break;
  }
  if (steps != 0) scrollToRow(top);
  event->accept();
}

// A page: as many rows as the last page holds, as QPlainTextEdit's scroll bar counts it.
int TextView::pageRows() {
  const qreal height = lastPageHeight();
  RowPos probe = rowOf(store_.end());
  qreal used = rowPixels(probe);
  int rows = 1;
  while (previousRow(probe)) {
    used += rowPixels(probe);
    if (used > height) break;
    ++rows;
  }
  return rows;
}

// The scroll bar's arrows and page steps move by rows, not by the estimate, so that every
// step moves.
void TextView::scrollBarAction(int action) {
  if (settingScrollBar_) return;
  int rows = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      rows = 1;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      rows = -1;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      rows = pageRows();
      break;
    case QAbstractSlider::SliderPageStepSub:
      rows = -pageRows();
      break;
    default:
      return;
  }
  RowPos top = top_;
  for (int i = 0; i < std::abs(rows); ++i) {
    if (!(rows < 0 ? previousRow(top) : nextRow(top))) break;
  }
  scrollToRow(top);
  // The step the bar is about to take goes to where the rows went.
  settingScrollBar_ = true;
  verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
  settingScrollBar_ = false;
}

// A new width keeps the first character on the screen at the top; a taller screen that would
// show room below the end of the text shows the last page full instead.
void TextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (lineWidth() != laidOutWidth_) relayoutKeepingTop();
  else scrollToRow(top_);
}

// Hidden, a view wraps at no less than a few characters' width; shown, at its own.
void TextView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (lineWidth() != laidOutWidth_) relayoutKeepingTop();
}

void TextView::relayoutKeepingTop() {
  const Layout& old = layoutOf(top_.line, top_.segment);
  const QTextLine row = old.layout->lineAt(top_.row);
  const TextCursor first{top_.line, row.isValid() ? fromLayout(old, row.textStart()) : old.start};
  layouts_.clear();
  forgetSegmentBegins();
  laidOutWidth_ = lineWidth();
  const bool atTop = top_ == RowPos{};
  top_ = atTop ? RowPos{} : rowHolding(first);
  rowIndexDirty_ = true;
  scrollToRow(top_);
}

void TextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    sampledUnits_ = -1;
    longLineWidths_.clear();
    advances_.clear();
    relayoutKeepingTop();
  }
}

}  // namespace kv
