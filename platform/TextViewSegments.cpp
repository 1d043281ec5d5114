// The segments of a TextView's lines: a line of millions of characters is laid out in pieces
// of about TextView::kSegment units, cut where the line-break rules allow, cut again only near
// an edit, and each beginning its rows where the one before leaves its last row.
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>

#include "platform/TextView.h"

namespace kv {

namespace {

// Lines whose text and segments are kept at a time.
constexpr size_t kMaxLines = 512;

// Between ASCII letters and digits the line-break rules allow no break.
bool IsPlainAlphanumeric(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// The next segment's first column after a segment that starts at start, or -1 when the rest
// is short enough for one segment. Cuts at the last line-break opportunity in the segment's
// second half: after a space, or where the line-break rules allow (after "-", "/", between
// CJK characters).
qsizetype NextCut(const QString& text, qsizetype start) {
  constexpr qsizetype kSegment = TextView::kSegment;
  if (text.size() - start <= kSegment + kSegment / 2) return -1;
  const qsizetype limit = start + kSegment, half = start + kSegment / 2;
  // Between ASCII letters and digits alone the limit will do.
  bool plain = IsPlainAlphanumeric(text[limit]);
  for (qsizetype p = limit; p > half; --p) {
    const QChar c = text[p - 1];
    if (IsPlainAlphanumeric(c)) continue;
    if (c.isSpace()) return p;
    plain = false;
  }
  if (plain) return limit;
  // A little of the text after the limit decides whether the limit is an opportunity.
  constexpr qsizetype kContext = 16;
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
  info.text = fetchLine(line);
  info.hasText = true;
  adjustLongLine(line, info.text, oldEnd - from, QStringView(info.text).mid(from, newEnd - from));
  const std::vector<qsizetype> old = std::move(info.starts);
  qsizetype restart = 0, kept = -1;
  info.starts = cutAgain(info.text, &old, from, &old, oldEnd, newEnd, &restart, &kept);
  // Where a segment's rows begin depends on the text before its cut and on where the segment
  // before begins: that stays for the segments whose cuts stayed and lie before the edit. From
  // the first other one on, the rows may begin elsewhere now.
  qsizetype same = 1;
  while (same < qsizetype(std::min(old.size(), info.starts.size())) && info.starts[size_t(same)] == old[size_t(same)] &&
         info.starts[size_t(same)] <= from) {
    ++same;
  }
  // The segments whose cuts are the old ones moved by the edit begin their rows where they did,
  // moved too, from the first one whose rows begin so again on (TextViewRowStarts.cpp).
  info.shiftedBegins.assign(info.starts.size(), -1);
  if (kept >= 0) {
    const qsizetype delta = newEnd - oldEnd;
    const qsizetype offset =
        qsizetype(std::lower_bound(old.begin(), old.end(), info.starts[size_t(kept)] - delta) - old.begin()) - kept;
    for (qsizetype j = kept; j < qsizetype(info.starts.size()); ++j) {
      const qsizetype o = j + offset;
      if (o > info.exactBegins || o >= qsizetype(info.begins.size()) || info.begins[size_t(o)] < 0) break;
      info.shiftedBegins[size_t(j)] = info.begins[size_t(o)] + delta;
    }
  }
  info.exactBegins = std::min(info.exactBegins, same - 1);
  info.begins.resize(info.starts.size(), -1);
  std::fill(info.begins.begin() + std::min<qsizetype>(same, qsizetype(info.begins.size())), info.begins.end(), -1);
  // So does the layout of a segment that ends where one of those begins.
  std::erase_if(layouts_, [&](const auto& entry) { return entry.first.line == line && entry.first.segment + 1 >= same; });
  if (qsizetype(info.starts.size()) > kChainedSegments) startRowStarts();
}

// After an edit that ended or joined lines: the lines it left at its two ends are cut from
// the segments of the old lines there; the lines after it are looked at afresh.
void TextView::resegmentLines(const TextEdit& edit) {
  std::vector<qsizetype> first, last, firstBegins;
  qsizetype firstExact = 0;
  if (auto it = lines_.find(edit.from.line); it != lines_.end()) {
    first = it->second.starts;
    firstBegins = it->second.begins;
    firstExact = it->second.exactBegins;
  }
  if (auto it = lines_.find(edit.oldEnd.line); it != lines_.end()) last = it->second.starts;
  const auto longLine = [&](qsizetype line) -> std::optional<LongLine> {
    const auto it = longLineWidths_.find(line);
    return it == longLineWidths_.end() ? std::nullopt : std::optional<LongLine>(it->second);
  };
  const std::optional<LongLine> firstWidth = longLine(edit.from.line), lastWidth = longLine(edit.oldEnd.line);
  forgetLayouts(edit.from.line + 1);
  lines_.erase(edit.from.line);
  longLineWidths_.erase(edit.from.line);
  qsizetype restart = 0, kept = -1;
  // The layouts of the segments before the edit stay where their text and their next cut did.
  qsizetype keptLayouts = 0;
  for (const qsizetype line : {edit.from.line, edit.newEnd.line}) {
    if (lines_.count(line)) continue;
    LineInfo info;
    info.text = fetchLine(line);
    info.hasText = true;
    const bool starting = line == edit.from.line, ending = line == edit.newEnd.line;
    info.starts = cutAgain(info.text, starting ? &first : nullptr, edit.from.column, ending && !last.empty() ? &last : nullptr,
                           edit.oldEnd.column, edit.newEnd.column, &restart, &kept);
    // The line the edit begins in keeps where the rows of its segments before it begin.
    if (starting && !firstBegins.empty()) {
      info.begins.assign(info.starts.size(), -1);
      std::copy_n(firstBegins.begin(), std::min<size_t>({size_t(std::max<qsizetype>(0, restart)) + 1, firstBegins.size(), info.begins.size()}),
                  info.begins.begin());
      keptLayouts = std::max<qsizetype>(0, restart);
      info.exactBegins = std::min(firstExact, keptLayouts);
    }
    joinLongLine(line, info.text, firstWidth, starting ? edit.from.column : 0, ending ? edit.newEnd.column : info.text.size(),
                 lastWidth);
    if (qsizetype(info.starts.size()) > kChainedSegments) startRowStarts();
    lines_.emplace(line, std::move(info));
  }
  std::erase_if(layouts_, [&](const auto& entry) {
    return entry.first.line == edit.from.line && (entry.first.segment > keptLayouts || entry.second.preeditAt >= 0);
  });
  // The segment there keeps its layout where it lies before the edit and ends at the same
  // column still, now at the line's end or at a cut: its last row is its own then or the
  // next segment's.
  const auto boundary = layouts_.find(Key{edit.from.line, keptLayouts});
  if (boundary == layouts_.end()) return;
  const LineInfo& info = lines_.find(edit.from.line)->second;
  const bool followed = keptLayouts + 1 < qsizetype(info.starts.size());
  const qsizetype end = followed ? info.starts[size_t(keptLayouts + 1)] : info.text.size();
  Layout& layout = boundary->second;
  const int rows = layout.layout->lineCount();
  if (firstBegins.empty() || end > edit.from.column || layout.start + layout.layout->text().size() != end) {
    layouts_.erase(boundary);
  } else {
    layout.rows = followed ? std::max(1, rows - 1) : rows;
  }
}

// The cache keeps the line's text; a long line's chunk is decoded once for all as well, since
// what is near it is asked for again and again while it is shown.
QString TextView::fetchLine(qsizetype line) {
  store_.keepDecoded(line);
  return store_.line(line);
}

const TextView::LineInfo& TextView::lineInfo(qsizetype line) {
  auto it = lines_.find(line);
  if (it != lines_.end()) {
    if (!it->second.hasText) {
      it->second.text = fetchLine(line);
      it->second.hasText = true;
      measureLongLine(line, it->second.text);
    }
    return it->second;
  }
  if (lines_.size() >= kMaxLines) lines_.clear();
  LineInfo info;
  info.text = fetchLine(line);
  info.hasText = true;
  info.starts = Segments(info.text);
  measureLongLine(line, info.text);
  if (qsizetype(info.starts.size()) > kChainedSegments) startRowStarts();
  return lines_.emplace(line, std::move(info)).first->second;
}

// A segment's rows begin where its cut lies within them: the segment before lays out its own
// text to the cut, and its last row (which may be short) goes to this one instead. So every
// row is one the whole line would lay out too, and no cut leaves a short row. The rows of the
// segment before depend on where it began in turn; at most kChainedSegments are laid out for
// that, beyond them a segment begins at its cut until the walk through the line while the
// window is idle has found where it begins (TextViewRowStarts.cpp).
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
  for (qsizetype k = known + 1; k <= segment; ++k) info.begins[size_t(k)] = laidOutBegin(line, k, k == segment);
  return info.begins[size_t(segment)];
}

// Where a segment's rows begin, from the layout of the segment before (to the segment's cut,
// whose last row is the one it begins with). That layout is kept when asked (the segment
// before is about to be shown) or when it is kept already; the layouts of a chain of segments
// far above the screen are not. While text is composed in the line the composed text may not
// move a row, so the layout without it is made.
qsizetype TextView::laidOutBegin(qsizetype line, qsizetype segment, bool keep) {
  LineInfo& info = lines_.find(line)->second;
  const qsizetype from = info.begins[size_t(segment - 1)], to = info.starts[size_t(segment)];
  const bool composing = !preedit_.isEmpty() && line == caret_.line;
  if (!composing && (keep || layouts_.count(Key{line, segment - 1}))) {
    const Layout& before = layoutOf(line, segment - 1);
    const int rows = before.layout->lineCount();
    return rows > before.rows ? before.start + before.layout->lineAt(before.rows).textStart() : to;
  }
  const std::unique_ptr<QTextLayout> layout = makeLayout(info.text.mid(from, to - from), -1, QString());
  const int rows = layout->lineCount();
  return rows >= 2 ? from + layout->lineAt(rows - 1).textStart() : to;
}

void TextView::forgetSegmentBegins() {
  for (auto& [line, info] : lines_) {
    info.begins.clear();
    info.shiftedBegins.clear();
    info.exactBegins = 0;
    if (qsizetype(info.starts.size()) > kChainedSegments) startRowStarts();
  }
}

qsizetype TextView::segmentOf(qsizetype line, qsizetype column) {
  const std::vector<qsizetype>& starts = lineInfo(line).starts;
  const qsizetype cut = qsizetype(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
  // The rows of the next segment begin before its cut.
  return cut + 1 < qsizetype(starts.size()) && column >= segmentBegin(line, cut + 1) ? cut + 1 : cut;
}

}  // namespace kv
