// The rows of a TextView: lines cut into segments, their layouts, scrolling, painting and
// finding the text at a point.
#include <QApplication>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QScrollBar>
#include <QTextLine>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/TextView.h"

namespace kv {

namespace {

// What QPlainTextEdit sets a tab to by default.
constexpr qreal kTabStop = 80;
constexpr size_t kMaxLayouts = 3000;
constexpr size_t kMaxLines = 512;

// The next segment's first column after a segment that starts at start, or -1 when the rest
// is short enough for one segment. Cuts at the last line-break opportunity in the segment's
// second half: after a space, or where the line-break rules allow (after "-", "/", between
// CJK characters).
qsizetype NextCut(const QString& text, qsizetype start) {
  constexpr qsizetype kSegment = TextView::kSegment;
  if (text.size() - start <= kSegment + kSegment / 2) return -1;
  const qsizetype limit = start + kSegment;
  for (qsizetype p = limit; p > start + kSegment / 2; --p) {
    if (text[p - 1].isSpace()) return p;
  }
  // A little of the text after the limit decides whether the limit is an opportunity.
  constexpr qsizetype kContext = 16;
  const qsizetype half = start + kSegment / 2;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.constData() + half, limit + kContext - half);
  finder.setPosition(int(limit - half) + 1);
  for (qsizetype p = finder.toPreviousBoundary(); p > 0; p = finder.toPreviousBoundary()) {
    if (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity) return half + p;
  }
  // A run too long to break: cut anywhere, but not inside a surrogate pair.
  return text[limit - 1].isHighSurrogate() ? limit + 1 : limit;
}

std::vector<qsizetype> Segments(const QString& text) {
  std::vector<qsizetype> starts{0};
  for (qsizetype cut = NextCut(text, 0); cut > 0; cut = NextCut(text, cut)) starts.push_back(cut);
  return starts;
}

}  // namespace

void TextView::forgetLayouts(qsizetype fromLine) {
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line >= fromLine; });
  std::erase_if(lines_, [&](const auto& entry) { return entry.first >= fromLine; });
}

// The segments of a line after an edit, from those it had: the cuts of `before` (the old line
// the new one begins with) that lie well before the column `keep` stay; from there the line is
// cut again until a cut falls where one of `after` (the old line it ends with, from the old
// column `oldEnd` on, which is now `newEnd`) falls, shifted; the rest of those follow.
// `restart` tells the first segment that may differ, `kept` the first that is one of `after`
// (or -1).
std::vector<qsizetype> TextView::cutAgain(const QString& text, const std::vector<qsizetype>* before, qsizetype keep,
                                          const std::vector<qsizetype>* after, qsizetype oldEnd, qsizetype newEnd,
                                          qsizetype* restart, qsizetype* kept) {
  std::vector<qsizetype> starts{0};
  if (before && !before->empty()) {
    const qsizetype edited = qsizetype(std::upper_bound(before->begin(), before->end(), keep) - before->begin()) - 1;
    starts.assign(before->begin(), before->begin() + std::max<qsizetype>(0, edited - 1) + 1);
    // A cut stands only where the rest of the line is long enough for another segment.
    while (starts.size() >= 2 && text.size() - starts[starts.size() - 2] <= kSegment + kSegment / 2) starts.pop_back();
  }
  *restart = qsizetype(starts.size()) - 1;
  *kept = -1;
  const qsizetype delta = newEnd - oldEnd;
  for (qsizetype cut = NextCut(text, starts.back()); cut > 0; cut = NextCut(text, cut)) {
    if (after && cut >= newEnd) {
      const auto same = std::lower_bound(after->begin(), after->end(), cut - delta);
      if (same != after->end() && *same == cut - delta && cut - delta >= oldEnd) {
        *kept = qsizetype(starts.size());
        for (auto o = same; o != after->end(); ++o) starts.push_back(*o + delta);
        break;
      }
    }
    starts.push_back(cut);
  }
  return starts;
}

// After an edit within one line the layouts of the segments before it stay.
void TextView::resegment(qsizetype line, qsizetype from, qsizetype oldEnd, qsizetype newEnd) {
  auto it = lines_.find(line);
  if (it == lines_.end()) {
    forgetLayoutsOf(line);
    return;
  }
  LineInfo& info = it->second;
  info.text = store_.line(line);
  info.hasText = true;
  const std::vector<qsizetype> old = std::move(info.starts);
  qsizetype restart = 0, kept = -1;
  info.starts = cutAgain(info.text, &old, from, &old, oldEnd, newEnd, &restart, &kept);
  // The rows of every segment from the edit on may begin elsewhere now.
  info.begins.resize(info.starts.size(), -1);
  std::fill(info.begins.begin() + std::min<qsizetype>(restart, qsizetype(info.begins.size())), info.begins.end(), -1);
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line == line && entry.first.segment >= restart - 1; });
}

// After an edit that ended or joined lines: the lines it left at its two ends are cut from
// the segments of the old lines there; the lines after it are looked at afresh.
void TextView::resegmentLines(const TextEdit& edit) {
  std::vector<qsizetype> first, last;
  if (auto it = lines_.find(edit.from.line); it != lines_.end()) first = it->second.starts;
  if (auto it = lines_.find(edit.oldEnd.line); it != lines_.end()) last = it->second.starts;
  forgetLayouts(edit.from.line);
  qsizetype restart = 0, kept = -1;
  for (const qsizetype line : {edit.from.line, edit.newEnd.line}) {
    if (lines_.count(line)) continue;
    LineInfo info;
    info.text = store_.line(line);
    info.hasText = true;
    const bool starting = line == edit.from.line, ending = line == edit.newEnd.line;
    info.starts = cutAgain(info.text, starting ? &first : nullptr, edit.from.column, ending && !last.empty() ? &last : nullptr,
                           edit.oldEnd.column, edit.newEnd.column, &restart, &kept);
    lines_.emplace(line, std::move(info));
  }
}

void TextView::forgetLayoutsOf(qsizetype line) {
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line == line; });
}

// ---------------------------------------------------------------- lines, segments, layouts

const TextView::LineInfo& TextView::lineInfo(qsizetype line) {
  auto it = lines_.find(line);
  if (it != lines_.end()) {
    if (!it->second.hasText) {
      it->second.text = store_.line(line);
      it->second.hasText = true;
    }
    return it->second;
  }
  if (lines_.size() >= kMaxLines) lines_.clear();
  LineInfo info;
  info.text = store_.line(line);
  info.hasText = true;
  info.starts = Segments(info.text);
  return lines_.emplace(line, std::move(info)).first->second;
}

int TextView::lineWidth() const {
  // A shown view wraps at its width however narrow; a hidden one may be tiny, and never wraps
  // a long line into a row for every character.
  const int width = viewport()->width() - 2 * kMargin;
  return isVisible() ? std::max(1, width) : std::max(width, 8 * fontMetrics().averageCharWidth());
}

int TextView::rowHeight() const { return std::max(1, fontMetrics().height()); }

int TextView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

std::unique_ptr<QTextLayout> TextView::makeLayout(const QString& text, int preeditAt, const QString& preedit) const {
  auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
  QTextOption option;
  // At the line-break opportunities, anywhere in a run too long for a row. A segment is short
  // enough for the search of an opportunity in a long run to take no noticeable time.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTabStopDistance(kTabStop);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  if (preeditAt >= 0 && !preedit.isEmpty()) {
    layout->setPreeditArea(preeditAt, preedit);
    QTextLayout::FormatRange underline;
    underline.start = preeditAt;
    underline.length = int(preedit.size());
    underline.format.setFontUnderline(true);
    layout->setFormats({underline});
  }
  const int width = lineWidth();
  layout->beginLayout();
  qreal y = 0;
  for (;;) {
    QTextLine row = layout->createLine();
    if (!row.isValid()) break;
    row.setLineWidth(width);
    row.setPosition(QPointF(0, y));
    y += row.height();
  }
  layout->endLayout();
  return layout;
}

TextView::Layout& TextView::layoutOf(qsizetype line, qsizetype segment) {
  const Key key{line, segment};
  auto it = layouts_.find(key);
  if (it != layouts_.end()) {
    it->second.used = ++useCounter_;
    return it->second;
  }
  if (layouts_.size() >= kMaxLayouts) {
    // Keep the more recently used half.
    std::vector<quint64> uses;
    uses.reserve(layouts_.size());
    for (const auto& entry : layouts_) uses.push_back(entry.second.used);
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    const quint64 median = uses[uses.size() / 2];
    std::erase_if(layouts_, [&](const auto& entry) { return entry.second.used < median; });
  }
  const LineInfo& info = lineInfo(line);
  Layout entry;
  entry.start = segmentBegin(line, segment);
  const qsizetype end = segmentEnd(line, segment);
  const bool hasPreedit = !preedit_.isEmpty() && line == caret_.line && segmentOf(line, caret_.column) == segment;
  entry.preeditAt = hasPreedit ? int(caret_.column - entry.start) : -1;
  entry.layout = makeLayout(info.text.mid(entry.start, end - entry.start), entry.preeditAt, preedit_);
  entry.used = ++useCounter_;
  return layouts_.emplace(key, std::move(entry)).first->second;
}

// A segment's rows begin where its cut lies within them: the segment before lays out its own
// text to the cut, and its last row (which may be short) goes to this one instead. So every
// row is one the whole line would lay out too, and no cut leaves a short row. The rows of the
// segment before depend on where it began in turn; at most kChainedSegments are laid out for
// that, beyond them a segment begins at its cut.
qsizetype TextView::segmentBegin(qsizetype line, qsizetype segment) {
  lineInfo(line);
  LineInfo& info = lines_.find(line)->second;
  const qsizetype count = qsizetype(info.starts.size());
  if (segment <= 0) return 0;
  if (segment >= count) return info.text.size();
  if (qsizetype(info.begins.size()) != count) info.begins.assign(size_t(count), -1);
  if (info.begins[size_t(segment)] >= 0) return info.begins[size_t(segment)];
  qsizetype known = segment - 1;
  while (known > 0 && info.begins[size_t(known)] < 0 && segment - known < kChainedSegments) --known;
  if (known > 0 && info.begins[size_t(known)] < 0) info.begins[size_t(known)] = info.starts[size_t(known)];
  info.begins[0] = 0;
  for (qsizetype k = known + 1; k <= segment; ++k) {
    const qsizetype from = info.begins[size_t(k - 1)], to = info.starts[size_t(k)];
    const std::unique_ptr<QTextLayout> layout = makeLayout(info.text.mid(from, to - from), -1, QString());
    const int rows = layout->lineCount();
    info.begins[size_t(k)] = rows >= 2 ? from + layout->lineAt(rows - 1).textStart() : to;
  }
  return info.begins[size_t(segment)];
}

void TextView::forgetSegmentBegins() {
  for (auto& [line, info] : lines_) info.begins.clear();
}

qsizetype TextView::segmentOf(qsizetype line, qsizetype column) {
  const std::vector<qsizetype>& starts = lineInfo(line).starts;
  const qsizetype cut = qsizetype(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
  // The rows of the next segment begin before its cut.
  return cut + 1 < qsizetype(starts.size()) && column >= segmentBegin(line, cut + 1) ? cut + 1 : cut;
}

int TextView::toLayout(const Layout& layout, qsizetype column) const {
  int position = int(column - layout.start);
  if (layout.preeditAt >= 0 && position > layout.preeditAt) position += int(preedit_.size());
  return position;
}

qsizetype TextView::fromLayout(const Layout& layout, int position) const {
  if (layout.preeditAt >= 0 && position > layout.preeditAt) {
    position = std::max<int>(layout.preeditAt, position - int(preedit_.size()));
  }
  return layout.start + position;
}

int TextView::rowCount(qsizetype line, qsizetype segment) {
  return std::max(1, layoutOf(line, segment).layout->lineCount());
}

bool TextView::nextRow(RowPos& pos) {
  if (pos.row + 1 < rowCount(pos.line, pos.segment)) {
    ++pos.row;
    return true;
  }
  if (pos.segment + 1 < segmentCount(pos.line)) {
    pos = {pos.line, pos.segment + 1, 0};
    return true;
  }
  if (pos.line + 1 < store_.lineCount()) {
    pos = {pos.line + 1, 0, 0};
    return true;
  }
  return false;
}

bool TextView::previousRow(RowPos& pos) {
  if (pos.row > 0) {
    --pos.row;
    return true;
  }
  if (pos.segment > 0) {
    pos = {pos.line, pos.segment - 1, 0};
    pos.row = rowCount(pos.line, pos.segment) - 1;
    return true;
  }
  if (pos.line > 0) {
    pos = {pos.line - 1, segmentCount(pos.line - 1) - 1, 0};
    pos.row = rowCount(pos.line, pos.segment) - 1;
    return true;
  }
  return false;
}

TextView::RowPos TextView::rowOf(TextCursor cursor) {
  const qsizetype segment = segmentOf(cursor.line, cursor.column);
  const Layout& layout = layoutOf(cursor.line, segment);
  int position = toLayout(layout, cursor.column);
  if (cursor == caret_ && layout.preeditAt >= 0) position = layout.preeditAt + preeditCursor_;
  const QTextLine row = layout.layout->lineForTextPosition(position);
  return {cursor.line, segment, row.isValid() ? row.lineNumber() : 0};
}

// ---------------------------------------------------------------- scrolling

qsizetype TextView::estimatedRows(qsizetype units) const {
  return std::max<qsizetype>(1, (units + rowWidthChars_ - 1) / rowWidthChars_);
}

void TextView::refreshRowIndex() {
  const qsizetype perRow = std::max(1, lineWidth() / std::max(1, fontMetrics().averageCharWidth()));
  if (!rowIndexDirty_ && perRow == rowWidthChars_ && qsizetype(chunkSerials_.size()) == store_.chunkCount()) return;
  const bool widthChanged = perRow != rowWidthChars_;
  rowWidthChars_ = perRow;
  const qsizetype count = store_.chunkCount();
  // The chunks before the first one that changed keep their figures and places as they are
  // (after an append, all but the last); of the others, the figures of chunks that did not
  // change are kept, whatever their place now.
  qsizetype same = 0;
  if (!widthChanged) {
    const qsizetype limit = std::min<qsizetype>(qsizetype(chunkSerials_.size()), count);
    while (same < limit && chunkSerials_[size_t(same)] == store_.chunkInfo(same).serial) ++same;
  }
  std::unordered_map<quint64, qsizetype> known;
  if (!widthChanged) {
    known.reserve(chunkSerials_.size() - size_t(same));
    for (size_t k = size_t(same); k < chunkSerials_.size(); ++k) known.emplace(chunkSerials_[k], chunkRows_[k]);
  }
  chunkSerials_.resize(size_t(count));
  chunkRows_.resize(size_t(count));
  chunkRowStarts_.resize(size_t(count) + 1);
  std::vector<qsizetype> sizes;
  chunkRowStarts_[0] = 0;
  for (qsizetype k = same; k < count; ++k) {
    const quint64 serial = store_.chunkInfo(k).serial;
    const auto it = known.find(serial);
    qsizetype rows = 0;
    if (it != known.end()) {
      rows = it->second;
    } else {
      store_.chunkLineSizes(k, sizes);
      for (qsizetype size : sizes) rows += estimatedRows(size);
    }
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
  for (qsizetype line = first; line < pos.line; ++line) row += estimatedRows(sizes[size_t(line - first)]);
  const LineInfo& info = lineInfo(pos.line);
  if (info.text.isEmpty()) return row;
  const qsizetype start = segmentBegin(pos.line, pos.segment), end = segmentEnd(pos.line, pos.segment);
  const qsizetype unit = start + (end - start) * pos.row / rowCount(pos.line, pos.segment);
  const qsizetype lineRows = estimatedRows(sizes[size_t(pos.line - first)]);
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
    const qsizetype rows = estimatedRows(sizes[i]);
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

void TextView::updateScrollBar() {
  refreshRowIndex();
  QScrollBar* bar = verticalScrollBar();
  const qsizetype total = chunkRowStarts_.empty() ? 1 : chunkRowStarts_.back();
  const int rows = visibleRows();
  settingScrollBar_ = true;
  bar->setRange(0, int(std::min<qsizetype>(std::max<qsizetype>(0, total - rows), INT_MAX)));
  bar->setPageStep(rows);
  bar->setSingleStep(1);
  bar->setValue(int(std::min<qsizetype>(estimatedRowOf(top_), INT_MAX)));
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
  viewport()->update();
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
  viewport()->update();
}

// A notch scrolls the desktop's wheel lines; what a touchpad sends in smaller deltas, or in
// pixels, adds up until it makes a row.
void TextView::wheelEvent(QWheelEvent* event) {
  if ((event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ||
      (event->angleDelta().y() == 0 && event->pixelDelta().y() == 0)) {
    event->ignore();
    return;
  }
  int steps = 0;
  if (!event->pixelDelta().isNull()) {
    const int pixels = event->pixelDelta().y();
    if ((pixels > 0) != (wheelPixels_ > 0)) wheelPixels_ = 0;
    wheelPixels_ += pixels;
    steps = wheelPixels_ / rowHeight();
    wheelPixels_ -= steps * rowHeight();
  } else {
    const int angle = event->angleDelta().y();
    if ((angle > 0) != (wheelAngle_ > 0)) wheelAngle_ = 0;
    wheelAngle_ += angle;
    const int lines = std::max(1, QApplication::wheelScrollLines());
    steps = wheelAngle_ * lines / 120;
    wheelAngle_ -= steps * 120 / lines;
  }
  RowPos top = top_;
  for (int i = 0; i < std::abs(steps); ++i) {
    if (!(steps < 0 ? nextRow(top) : previousRow(top))) break;
  }
  if (steps != 0) scrollToRow(top);
  event->accept();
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
      rows = std::max(1, visibleRows() - 1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      rows = -std::max(1, visibleRows() - 1);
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

// A new width keeps the first character on the screen at the top.
void TextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayoutKeepingTop();
}

void TextView::relayoutKeepingTop() {
  const Layout& old = layoutOf(top_.line, top_.segment);
  const QTextLine row = old.layout->lineAt(top_.row);
  const TextCursor first{top_.line, row.isValid() ? fromLayout(old, row.textStart()) : old.start};
  layouts_.clear();
  forgetSegmentBegins();
  const bool atTop = top_ == RowPos{};
  top_ = atTop ? RowPos{} : rowHolding(first);
  rowIndexDirty_ = true;
  updateScrollBar();
  viewport()->update();
}

void TextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) relayoutKeepingTop();
}

// ---------------------------------------------------------------- painting

void TextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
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
    const QTextLine first = text.lineAt(std::min(pos.row, text.lineCount() - 1));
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
    painter.setPen(pal.color(QPalette::Text));
    text.draw(&painter, origin, selections);
    if (lastSegment && selFrom != selTo && pos.line >= selFrom.line && pos.line < selTo.line) {
      // The selected line break: a space's width after the last row.
      const QTextLine end = text.lineAt(text.lineCount() - 1);
      if (end.isValid()) {
        const QRectF mark(origin.x() + end.naturalTextWidth(), origin.y() + end.y(),
                          fontMetrics().horizontalAdvance(u' '), end.height());
        painter.fillRect(mark, pal.brush(QPalette::Highlight));
      }
    }
    if (drawCaret && pos.line == caret_.line && caret_.column >= layout.start &&
        (caret_.column < segmentEnd || (lastSegment && caret_.column == segmentEnd))) {
      const int at = layout.preeditAt >= 0 ? layout.preeditAt + preeditCursor_ : toLayout(layout, caret_.column);
      text.drawCursor(&painter, origin, at, 1);
    }
    const QTextLine last = text.lineAt(text.lineCount() - 1);
    y = origin.y() + (last.isValid() ? last.y() + last.height() : rowHeight());
    if (!lastSegment) {
      pos = {pos.line, pos.segment + 1, 0};
    } else {
      pos = {pos.line + 1, 0, 0};
    }
  }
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

// ---------------------------------------------------------------- hit testing

TextCursor TextView::cursorAt(QPoint point) {
  RowPos pos = top_;
  qreal y = topY(top_);
  const qreal x = point.x() - kMargin;
  // Above the screen: the top row.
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
