// Where the rows of each segment of a TextView's long lines begin, found from the line's start
// segment by segment while the window has nothing else to do. Until then a segment far from
// any known one begins its rows where a few segments before it leave them (segmentBegin), which
// costs a jump deep into the line the layouts of those segments; once they are all known, a
// jump lays out only what it shows, and its rows are those of the whole line.
#include <QElapsedTimer>
#include <QTimer>

#include "platform/TextView.h"

namespace kv {

namespace {

// Work at a time before the window's events run again.
constexpr qint64 kStepNs = 4'000'000;

}  // namespace

void TextView::startRowStarts() {
  if (!rowStarts_) {
    rowStarts_ = new QTimer(this);
    rowStarts_->setInterval(0);
    connect(rowStarts_, &QTimer::timeout, this, &TextView::rowStartsStep);
  }
  if (!rowStarts_->isActive()) rowStarts_->start();
}

void TextView::rowStartsStep() {
  QElapsedTimer spent;
  spent.start();
  bool changedShown = false;
  for (auto& [line, info] : lines_) {
    const qsizetype count = qsizetype(info.starts.size());
    if (count <= kChainedSegments || info.exactBegins + 1 >= count) continue;
    if (!info.hasText) lineInfo(line);
    if (qsizetype(info.begins.size()) != count) info.begins.assign(size_t(count), -1);
    while (info.exactBegins + 1 < count && spent.nsecsElapsed() < kStepNs) {
      const qsizetype k = info.exactBegins + 1;
      const qsizetype exact = laidOutBegin(line, k, false);
      if (info.begins[size_t(k)] >= 0 && info.begins[size_t(k)] != exact) {
        // It was guessed wrongly: the layouts of the segment and of the one before (whose rows
        // end there) are made again.
        layouts_.erase(Key{line, k - 1});
        layouts_.erase(Key{line, k});
        if (k + 1 < count) info.begins[size_t(k + 1)] = -1;
        if (top_.line == line && top_.segment >= k - 1) changedShown = true;
      }
      info.begins[size_t(k)] = exact;
      info.exactBegins = k;
      // Where the rows begin as before the edit, the rows after are those of before too: the
      // text and the cuts after are.
      if (k < qsizetype(info.shiftedBegins.size()) && info.shiftedBegins[size_t(k)] == exact) {
        for (qsizetype j = k + 1; j < count && info.shiftedBegins[size_t(j)] >= 0; ++j) {
          if (info.begins[size_t(j)] != info.shiftedBegins[size_t(j)]) {
            layouts_.erase(Key{line, j - 1});
            layouts_.erase(Key{line, j});
          }
          info.begins[size_t(j)] = info.shiftedBegins[size_t(j)];
          info.exactBegins = j;
        }
        info.shiftedBegins.clear();
      }
    }
    if (spent.nsecsElapsed() >= kStepNs) break;
  }
  if (changedShown) {
    top_.row = std::min(top_.row, rowCount(top_.line, top_.segment) - 1);
    viewport()->update();
  }
  if (spent.nsecsElapsed() < kStepNs) rowStarts_->stop();
}

}  // namespace kv
