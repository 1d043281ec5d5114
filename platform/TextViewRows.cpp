// The rows of a TextView: each segment's layout, kept in a cache bounded by what its layouts
// hold (those farthest from the screen go first), and the walk from one row to the next.
#include <QTextLine>
#include <QTimer>

#include <algorithm>

#include "platform/TextView.h"

namespace kv {

namespace {

// What QPlainTextEdit sets a tab to by default.
constexpr qreal kTabStop = 80;
constexpr size_t kMaxLayouts = 3000;
// What a layout holds, measured with mallinfo2 over layouts of 4,096 units of mixed Chinese
// and ASCII (48 bytes a unit) and of ASCII words (39): its text, the glyphs and their
// advances, offsets and attributes, the clusters, and each row.
constexpr qsizetype kLayoutBytesPerUnit = 52;
constexpr qsizetype kLayoutBytesPerRow = 160;
constexpr qsizetype kLayoutBytesEach = 1024;

}  // namespace

void TextView::forgetLayouts(qsizetype fromLine) {
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line >= fromLine; });
  std::erase_if(lines_, [&](const auto& entry) { return entry.first >= fromLine; });
  std::erase_if(longLineWidths_, [&](const auto& entry) { return entry.first >= fromLine; });
}

void TextView::forgetLayoutsOf(qsizetype line) {
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line == line; });
}

int TextView::lineWidth() const {
  // A shown view wraps at its width however narrow; a hidden one may be tiny, and never wraps
  // a long line into a row for every character.
  const int width = viewport()->width() - 2 * kMargin;
  return isVisible() ? std::max(1, width) : std::max(width, 8 * fontMetrics().averageCharWidth());
}

int TextView::rowHeight() const { return std::max(1, fontMetrics().height()); }

int TextView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

QTextOption TextView::rowOption(const QString& text) {
  QTextOption option;
  // At the line-break opportunities, anywhere in a run too long for a row. A segment is short
  // enough for the search of an opportunity in a long run to take no noticeable time; in a
  // segment of ASCII letters and digits alone there is none, and wrapping anywhere, which takes
  // less, gives the same rows.
  const bool noOpportunity = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
  option.setWrapMode(noOpportunity ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTabStopDistance(kTabStop);
  return option;
}

std::unique_ptr<QTextLayout> TextView::makeLayout(const QString& text, int preeditAt, const QString& preedit) const {
  auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
  layout->setTextOption(rowOption(text));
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
  if (layoutBytesBound_ > 2 * kLayoutBytes) layoutBytesBound_ = layoutCacheBytes();
  if (layouts_.size() >= kMaxLayouts || layoutBytesBound_ > 2 * kLayoutBytes) dropLeastRecentLayouts();
  lineInfo(line);
  LineInfo& info = lines_.find(line)->second;
  Layout entry;
  entry.start = segmentBegin(line, segment);
  const bool hasPreedit = !preedit_.isEmpty() && line == caret_.line && segmentOf(line, caret_.column) == segment;
  entry.preeditAt = hasPreedit ? int(caret_.column - entry.start) : -1;
  const bool followed = segment + 1 < qsizetype(info.starts.size());
  if (followed && !hasPreedit) {
    // To the next cut: the last row there tells where the next segment begins.
    const qsizetype cut = info.starts[size_t(segment + 1)];
    entry.layout = makeLayout(info.text.mid(entry.start, cut - entry.start), -1, QString());
    const int rows = entry.layout->lineCount();
    entry.rows = std::max(1, rows - 1);
    if (qsizetype(info.begins.size()) != qsizetype(info.starts.size())) info.begins.assign(info.starts.size(), -1);
    info.begins[size_t(segment + 1)] = rows >= 2 ? entry.start + entry.layout->lineAt(rows - 1).textStart() : cut;
  } else {
    const qsizetype end = segmentEnd(line, segment);
    entry.layout = makeLayout(info.text.mid(entry.start, end - entry.start), entry.preeditAt, preedit_);
    entry.rows = entry.layout->lineCount();
  }
  entry.used = ++useCounter_;
  entry.bytes = kLayoutBytesEach + kLayoutBytesPerUnit * entry.layout->text().size() +
                kLayoutBytesPerRow * entry.layout->lineCount();
  layoutBytesBound_ += entry.bytes;
  if (layoutBytesBound_ > kLayoutBytes && !layoutsTrimPosted_) {
    // Once the work under way is done: a caller may hold a layout until then.
    layoutsTrimPosted_ = true;
    QTimer::singleShot(0, this, [this] {
      layoutsTrimPosted_ = false;
      dropFarthestLayouts();
    });
  }
  return layouts_.emplace(key, std::move(entry)).first->second;
}

qsizetype TextView::layoutCacheBytes() const {
  qsizetype bytes = 0;
  for (const auto& entry : layouts_) bytes += entry.second.bytes;
  return bytes;
}

// Within one piece of work (printing lays every row out) the more recently used half stays: the
// layouts the work holds are among them.
void TextView::dropLeastRecentLayouts() {
  std::vector<quint64> uses;
  uses.reserve(layouts_.size());
  for (const auto& entry : layouts_) uses.push_back(entry.second.used);
  std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
  const quint64 median = uses[uses.size() / 2];
  std::erase_if(layouts_, [&](const auto& entry) { return entry.second.used < median; });
  layoutBytesBound_ = layoutCacheBytes();
}

// Between events the layouts farthest from the top row go until the rest hold at most three
// quarters of kLayoutBytes: those the screen shows and those around it stay.
void TextView::dropFarthestLayouts() {
  layoutBytesBound_ = layoutCacheBytes();
  if (layoutBytesBound_ <= kLayoutBytes) return;
  const auto distance = [&](const Key& key) {
    return std::pair(std::abs(key.line - top_.line), key.line == top_.line ? std::abs(key.segment - top_.segment) : key.segment);
  };
  std::vector<std::pair<std::pair<qsizetype, qsizetype>, Key>> byDistance;
  byDistance.reserve(layouts_.size());
  for (const auto& entry : layouts_) byDistance.emplace_back(distance(entry.first), entry.first);
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [far, key] : byDistance) {
    if (layoutBytesBound_ <= kLayoutBytes / 4 * 3) break;
    const auto it = layouts_.find(key);
    layoutBytesBound_ -= it->second.bytes;
    layouts_.erase(it);
  }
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
  return std::max(1, layoutOf(line, segment).rows);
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

// The row whose text holds the column: at a wrap, the row it begins.
TextView::RowPos TextView::rowHolding(TextCursor cursor) {
  RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (row.isValid() && pos.row + 1 < layout.rows &&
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

}  // namespace kv
