// The estimated rows of a TextView's long lines, for the scroll bar: from the line's width in
// pixels, measured character by character when the line is first fetched and kept up to date
// by its edits, so that the scroll bar's range is about the rows the line lays out and its
// handle anywhere shows the text at that place, whatever the mix of wide and narrow characters.
// Shorter lines are estimated from their size hints alone: they are many, and their text is
// not fetched until shown.
#include <QFontMetricsF>
#include <QTimer>

#include <cmath>

#include "platform/TextView.h"

namespace kv {

namespace {

// A line at least this long is measured; the store keeps a line this long as UTF-16 once it is
// fetched (TextStore::line), so its size hint changes from bytes to units then.
constexpr qsizetype kLongLine = 2 * TextStore::kChunkBytes;
// A tab advances to the next stop, half a stop on average.
constexpr qreal kTabAdvance = 40;

}  // namespace

qsizetype TextView::estimatedLineRows(qsizetype line, qsizetype sizeHint) const {
  if (sizeHint >= kLongLine && !longLineWidths_.empty()) {
    if (const auto it = longLineWidths_.find(line); it != longLineWidths_.end()) {
      return std::max<qsizetype>(1, qsizetype(std::ceil(it->second.width / qreal(std::max(1, rowIndexWidth_)))));
    }
  }
  return estimatedRows(sizeHint);
}

// Character by character up to a few thousand; beyond, the start of every stretch of that many
// stands for the stretch, which is close enough for an estimate and keeps a line of millions
// of characters to a millisecond or two.
qreal TextView::textAdvance(QStringView text) {
  if (advances_.empty()) advances_.assign(size_t(1) << 16, -1.0f);
  const QFontMetricsF metrics(font());
  float* const table = advances_.data();
  const auto measure = [&](QStringView part) {
    float width = 0;
    for (const QChar c : part) {
      const char16_t u = c.unicode();
      if (table[u] < 0) {
        if (u == u'\t') table[u] = float(kTabAdvance);
        // A pair's first half stands for the character, as wide as a Chinese one; its second adds nothing.
        else if (c.isHighSurrogate()) table[u] = float(metrics.horizontalAdvance(QChar(0x4E00)));
        else if (c.isLowSurrogate()) table[u] = 0;
        else table[u] = float(metrics.horizontalAdvance(c));
      }
      width += table[u];
    }
    return qreal(width);
  };
  constexpr qsizetype kStretch = 4096, kSample = 64;
  if (text.size() <= kStretch) return measure(text);
  qreal width = 0;
  for (qsizetype at = 0; at < text.size(); at += kStretch) {
    const qsizetype stretch = std::min(kStretch, text.size() - at), sample = std::min(kSample, stretch);
    width += measure(text.mid(at, sample)) * qreal(stretch) / qreal(sample);
  }
  return width;
}

void TextView::measureLongLine(qsizetype line, QStringView text) {
  if (text.size() < kLongLine || longLineWidths_.count(line)) return;
  longLineWidths_.emplace(line, LongLine{textAdvance(text), text.size()});
  longLineRemeasured(line);
}

// The text removed is gone from the store by now: it counts as wide as the line's characters
// on average, which an estimate can afford; what came in is measured.
void TextView::adjustLongLine(qsizetype line, QStringView text, qsizetype removed, QStringView inserted) {
  const auto it = longLineWidths_.find(line);
  if (it == longLineWidths_.end()) return measureLongLine(line, text);
  if (text.size() < kLongLine) {
    longLineWidths_.erase(it);
    return longLineRemeasured(line);
  }
  const qreal average = it->second.units > 0 ? it->second.width / qreal(it->second.units) : 0;
  it->second.width = std::max<qreal>(0, it->second.width - average * qreal(removed) + textAdvance(inserted));
  it->second.units = text.size();
}

void TextView::joinLongLine(qsizetype line, QStringView text, std::optional<LongLine> before, qsizetype fromColumn,
                            qsizetype insertedEnd, std::optional<LongLine> after) {
  longLineWidths_.erase(line);
  if (text.size() < kLongLine) return;
  const auto average = [](const std::optional<LongLine>& old) { return old->units > 0 ? old->width / qreal(old->units) : 0; };
  const qsizetype tail = text.size() - insertedEnd;
  if ((fromColumn > 0 && !before) || (tail > 0 && !after)) return measureLongLine(line, text);
  qreal width = textAdvance(text.mid(fromColumn, insertedEnd - fromColumn));
  if (fromColumn > 0) width += average(before) * qreal(fromColumn);
  if (tail > 0) width += average(after) * qreal(tail);
  longLineWidths_.emplace(line, LongLine{width, text.size()});
  longLineRemeasured(line);
}

// The figures of the line's chunk are counted again, and the scroll bar is set anew once the
// work under way is done.
void TextView::longLineRemeasured(qsizetype line) {
  const qsizetype chunk = store_.chunkOf(line);
  if (chunk < qsizetype(chunkSerials_.size())) chunkSerials_[size_t(chunk)] = ~quint64(0);
  rowIndexDirty_ = true;
  if (rowsRemeasured_) return;
  rowsRemeasured_ = true;
  QTimer::singleShot(0, this, [this] {
    rowsRemeasured_ = false;
    updateScrollBar();
  });
}

}  // namespace kv
