#include "platform/TextView.h"
#include "platform/TextViewAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>
#include <QAccessible>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kMargin = 4;
// What QPlainTextEdit sets a tab to by default.
constexpr qreal kTabStop = 80;
constexpr size_t kMaxLayouts = 3000;
constexpr size_t kMaxLines = 512;
// The text around the caret an input method gets: a window, not a line of millions.
constexpr qsizetype kImWindow = 1024;

enum class CharClass { Space, Word, Other };

CharClass ClassOf(QChar c) {
  if (c.isSpace()) return CharClass::Space;
  if (c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate()) return CharClass::Word;
  return CharClass::Other;
}

// The next segment's first column after a segment that starts at start, or -1 when the rest
// is short enough for one segment. Cuts after a space where there is one in the second half.
qsizetype NextCut(const QString& text, qsizetype start) {
  constexpr qsizetype kSegment = TextView::kSegment;
  if (text.size() - start <= kSegment + kSegment / 2) return -1;
  const qsizetype limit = start + kSegment;
  for (qsizetype p = limit; p > start + kSegment / 2; --p) {
    if (text[p - 1].isSpace()) return p;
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

void TextView::afterReset() {
  caret_ = anchor_ = {};
  top_ = {};
  goalX_ = -1;
  preedit_.clear();
  layouts_.clear();
  lines_.clear();
  rowIndexDirty_ = true;
  updateScrollBar();
  viewport()->update();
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
bool TextView::edit(F&& change) {
  // The text is not complete until the build has finished.
  if (store_.building()) return false;
  // The view's copies of lines would make the store copy a line it changes in place.
  for (auto& [line, info] : lines_) {
    info.text = QString();
    info.hasText = false;
  }
  TextEdit done;
  try {
    done = change();
  } catch (const EOutOfMemory& e) {
    emit outOfMemory(e.message());
    return false;
  }
  afterEdit(done);
  return true;
}

void TextView::afterEdit(const TextEdit& edit) {
  if (!edit.changed()) return;
  if (edit.from.line == edit.oldEnd.line && edit.from.line == edit.newEnd.line) {
    resegment(edit.from.line, edit.from.column, edit.oldEnd.column, edit.newEnd.column);
  } else {
    resegmentLines(edit);
  }
  rowIndexDirty_ = true;
  top_.line = std::min(top_.line, store_.lineCount() - 1);
  top_.segment = std::min<qsizetype>(top_.segment, qsizetype(lineInfo(top_.line).starts.size()) - 1);
  top_.row = std::min(top_.row, rowCount(top_.line, top_.segment) - 1);
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, int(store_.positionOf(edit.from)), QString(),
                                     store_.text(edit.from, edit.newEnd));
    QAccessible::updateAccessibility(&event);
  }
  emit textChanged();
  emit undoAvailable(store_.canUndo());
  emit redoAvailable(store_.canRedo());
}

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

// After an edit within one line the layouts of the segments that did not change stay.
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
  const bool sameCount = info.starts.size() == old.size();
  const qsizetype delta = newEnd - oldEnd;
  for (auto entry = layouts_.begin(); entry != layouts_.end();) {
    const Key& key = entry->first;
    if (key.line != line || key.segment < restart) {
      ++entry;
    } else if (!sameCount || kept < 0 || key.segment < kept) {
      entry = layouts_.erase(entry);
    } else {
      entry->second.start += delta;
      ++entry;
    }
  }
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

void TextView::replaceSelection(const QString& text, TextStore::Merge merge) {
  if (readOnly_) return;
  const TextCursor from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  TextEdit done;
  if (!edit([&] { return done = store_.replace(from, to, text, merge); })) return;
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  caret_ = anchor_ = done.newEnd;
  goalX_ = -1;
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

void TextView::insertText(const QString& text) { replaceSelection(text, TextStore::Merge::Typing); }

void TextView::replaceSelectionWith(const QString& text) {
  store_.breakMerge();
  replaceSelection(text, TextStore::Merge::No);
}

void TextView::appendLine(const QString& item) {
  TextEdit done;
  if (!edit([&] { return done = store_.appendLine(item); })) return;
  moveCaret(store_.end(), false);
}

void TextView::undo() {
  if (readOnly_) return;
  TextEdit done;
  if (!edit([&] { return done = store_.undo(); }) || !done.changed()) return;
  moveCaret(done.newEnd, false);
}

void TextView::redo() {
  if (readOnly_) return;
  TextEdit done;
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

void TextView::copy() {
  if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void TextView::cut() {
  if (readOnly_ || !hasSelection()) return;
  copy();
  replaceSelection(QString(), TextStore::Merge::No);
}

void TextView::paste() {
  if (readOnly_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) replaceSelectionWith(text);
}

void TextView::selectAll() {
  const TextCursor oldCaret = caret_, oldAnchor = anchor_;
  anchor_ = {0, 0};
  caret_ = store_.end();
  selectionMaybeChanged(oldCaret, oldAnchor);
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
  store_.breakMerge();
  selectionMaybeChanged(oldCaret, oldAnchor);
  ensureCaretVisible();
}

void TextView::selectionMaybeChanged(TextCursor oldCaret, TextCursor oldAnchor) {
  if (caret_ != oldCaret) emit cursorPositionChanged();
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
  viewport()->update();
}

void TextView::putSelectionOnX11() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && hasSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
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
  // A hidden view may be tiny: never wrap a long line into a row for every character.
  return std::max(viewport()->width() - 2 * kMargin, 8 * fontMetrics().averageCharWidth());
}

int TextView::rowHeight() const { return std::max(1, fontMetrics().height()); }

int TextView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

std::unique_ptr<QTextLayout> TextView::makeLayout(const QString& text, int preeditAt, const QString& preedit) const {
  auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
  QTextOption option;
  // Looking for a word boundary in a run without any costs time that grows with the square of
  // its length; where there is none, wrapping anywhere gives the same rows.
  const bool mayBreakAtWords = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() >= 0x2E80; });
  option.setWrapMode(mayBreakAtWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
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
  entry.start = info.starts[size_t(segment)];
  const qsizetype end = size_t(segment) + 1 < info.starts.size() ? info.starts[size_t(segment) + 1] : info.text.size();
  const bool hasPreedit = !preedit_.isEmpty() && line == caret_.line && segmentOf(line, caret_.column) == segment;
  entry.preeditAt = hasPreedit ? int(caret_.column - entry.start) : -1;
  entry.layout = makeLayout(info.text.mid(entry.start, end - entry.start), entry.preeditAt, preedit_);
  entry.used = ++useCounter_;
  return layouts_.emplace(key, std::move(entry)).first->second;
}

qsizetype TextView::segmentOf(qsizetype line, qsizetype column) {
  const std::vector<qsizetype>& starts = lineInfo(line).starts;
  return qsizetype(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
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
  if (pos.segment + 1 < qsizetype(lineInfo(pos.line).starts.size())) {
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
    pos = {pos.line - 1, qsizetype(lineInfo(pos.line - 1).starts.size()) - 1, 0};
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
  // The figures of chunks that did not change are kept, whatever their place now.
  std::unordered_map<quint64, qsizetype> known;
  if (!widthChanged) {
    known.reserve(chunkSerials_.size());
    for (size_t k = 0; k < chunkSerials_.size(); ++k) known.emplace(chunkSerials_[k], chunkRows_[k]);
  }
  const qsizetype count = store_.chunkCount();
  chunkSerials_.resize(size_t(count));
  chunkRows_.resize(size_t(count));
  chunkRowStarts_.resize(size_t(count) + 1);
  std::vector<qsizetype> sizes;
  chunkRowStarts_[0] = 0;
  for (qsizetype k = 0; k < count; ++k) {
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
  const qsizetype start = info.starts[size_t(pos.segment)];
  const qsizetype end = size_t(pos.segment) + 1 < info.starts.size() ? info.starts[size_t(pos.segment) + 1] : info.text.size();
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
    const qsizetype start = info.starts[size_t(segment)];
    const qsizetype end = size_t(segment) + 1 < info.starts.size() ? info.starts[size_t(segment) + 1] : info.text.size();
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

// The top row that shows this row last on the screen (or first, when it is taller).
TextView::RowPos TextView::topShowingLast(RowPos bottom) {
  const qreal height = viewport()->height();
  qreal used = rowPixels(bottom);
  RowPos top = bottom;
  for (RowPos probe = bottom; previousRow(probe);) {
    used += rowPixels(probe);
    if (used > height) break;
    top = probe;
  }
  return top;
}

// Whether the row lies wholly on the screen with the top as it is.
bool TextView::rowShown(const RowPos& row) {
  if (row < top_) return false;
  const qreal height = viewport()->height();
  qreal y = 0;
  RowPos pos = top_;
  for (;;) {
    y += rowPixels(pos);
    if (y > height) return false;
    if (pos == row) return true;
    if (!nextRow(pos)) return false;
  }
}

// Puts the row at the top, but never leaves room below the last row.
void TextView::scrollToRow(RowPos top) {
  const qreal height = viewport()->height();
  qreal y = 0;
  RowPos probe = top;
  bool pastEnd = false;
  for (;;) {
    y += rowPixels(probe);
    if (y >= height) break;
    if (!nextRow(probe)) {
      pastEnd = true;
      break;
    }
  }
  top_ = pastEnd ? std::min(top, topShowingLast(probe)) : top;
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
  else if (!rowShown(caretRow)) top_ = topShowingLast(caretRow);
  updateScrollBar();
  viewport()->update();
}

void TextView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 40;  // three rows a notch
  if (steps == 0) {
    event->ignore();
    return;
  }
  RowPos top = top_;
  for (int i = 0; i < std::abs(steps); ++i) {
    if (!(steps < 0 ? nextRow(top) : previousRow(top))) break;
  }
  scrollToRow(top);
  event->accept();
}

void TextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layouts_.clear();
  top_.row = 0;
  rowIndexDirty_ = true;
  updateScrollBar();
}

void TextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    layouts_.clear();
    top_.row = 0;
    rowIndexDirty_ = true;
    updateScrollBar();
    viewport()->update();
  }
}

// ---------------------------------------------------------------- painting

void TextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& pal = palette();
  const TextCursor selFrom = std::min(caret_, anchor_), selTo = std::max(caret_, anchor_);
  const bool drawCaret = hasFocus() && !readOnly_ && caretShown_;
  const int height = viewport()->height();
  RowPos pos = top_;
  qreal y = 0;
  while (y < height && pos.line < store_.lineCount()) {
    const LineInfo& info = lineInfo(pos.line);
    const qsizetype segmentEnd =
        size_t(pos.segment) + 1 < info.starts.size() ? info.starts[size_t(pos.segment) + 1] : info.text.size();
    const bool lastSegment = size_t(pos.segment) + 1 == info.starts.size();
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
  qreal y = 0;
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
    const LineInfo& info = lineInfo(line);
    const QString text = info.text;
    const std::vector<qsizetype> starts = info.starts;
    for (size_t s = 0; s < starts.size(); ++s) {
      const qsizetype end = s + 1 < starts.size() ? starts[s + 1] : text.size();
      const QString segment = text.mid(starts[s], end - starts[s]);
      const std::unique_ptr<QTextLayout> layout = makeLayout(segment, -1, QString());
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        rows.append(segment.mid(row.textStart(), row.textLength()));
      }
    }
  }
  return rows;
}

// ---------------------------------------------------------------- caret movement

TextCursor TextView::previousPosition(TextCursor cursor) {
  if (cursor.column == 0) return cursor.line > 0 ? TextCursor{cursor.line - 1, store_.lineLength(cursor.line - 1)} : cursor;
  const QString& text = lineInfo(cursor.line).text;
  qsizetype column = cursor.column - 1;
  if (column > 0 && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) --column;
  return {cursor.line, column};
}

TextCursor TextView::nextPosition(TextCursor cursor) {
  const QString& text = lineInfo(cursor.line).text;
  if (cursor.column >= text.size()) return cursor.line + 1 < store_.lineCount() ? TextCursor{cursor.line + 1, 0} : cursor;
  qsizetype column = cursor.column + 1;
  if (column < text.size() && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) ++column;
  return {cursor.line, column};
}

// Ctrl+Left: to the start of this word or the one before.
TextCursor TextView::wordStart(TextCursor cursor) {
  if (cursor.column == 0) return previousPosition(cursor);
  const QString& text = lineInfo(cursor.line).text;
  qsizetype c = cursor.column;
  while (c > 0 && ClassOf(text[c - 1]) == CharClass::Space) --c;
  if (c > 0) {
    const CharClass kind = ClassOf(text[c - 1]);
    while (c > 0 && ClassOf(text[c - 1]) == kind) --c;
  }
  return {cursor.line, c};
}

// Ctrl+Right: past this word and the spaces after it.
TextCursor TextView::wordEnd(TextCursor cursor) {
  const QString& text = lineInfo(cursor.line).text;
  if (cursor.column >= text.size()) return nextPosition(cursor);
  qsizetype c = cursor.column;
  const CharClass kind = ClassOf(text[c]);
  if (kind != CharClass::Space) {
    while (c < text.size() && ClassOf(text[c]) == kind) ++c;
  }
  while (c < text.size() && ClassOf(text[c]) == CharClass::Space) ++c;
  return {cursor.line, c};
}

qreal TextView::caretX() {
  const RowPos pos = rowOf(caret_);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return row.isValid() ? row.cursorToX(toLayout(layout, caret_.column)) : 0;
}

TextCursor TextView::verticalMove(TextCursor from, int rows, qreal x) {
  RowPos pos = rowOf(from);
  for (int i = 0; i < std::abs(rows); ++i) {
    if (!(rows < 0 ? previousRow(pos) : nextRow(pos))) return rows < 0 ? TextCursor{0, 0} : store_.end();
  }
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  return {pos.line, row.isValid() ? fromLayout(layout, row.xToCursor(x)) : layout.start};
}

TextCursor TextView::rowStart(TextCursor cursor, bool end) {
  const RowPos pos = rowOf(cursor);
  const Layout& layout = layoutOf(pos.line, pos.segment);
  const QTextLine row = layout.layout->lineAt(pos.row);
  if (!row.isValid()) return cursor;
  if (!end) return {cursor.line, fromLayout(layout, row.textStart())};
  qsizetype column = fromLayout(layout, row.textStart() + row.textLength());
  const bool lastRow = pos.row + 1 == layout.layout->lineCount() &&
                       size_t(pos.segment) + 1 == lineInfo(pos.line).starts.size();
  // A wrapped row ends before the space it broke at, so that the caret stays on it.
  if (!lastRow && column > 0 && lineInfo(pos.line).text[column - 1].isSpace()) --column;
  return {cursor.line, column};
}

void TextView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  auto move = [&](TextCursor to, bool keepGoal = false) { moveCaret(to, shift, keepGoal); };
  auto goal = [&] {
    if (goalX_ < 0) goalX_ = caretX();
    return goalX_;
  };
  if (event == QKeySequence::Copy) return copy();
  if (event == QKeySequence::Cut) return cut();
  if (event == QKeySequence::Paste) return paste();
  if (event == QKeySequence::SelectAll) return selectAll();
  if (event == QKeySequence::Undo) return undo();
  if (event == QKeySequence::Redo || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) return redo();

  struct Motion {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
  };
  auto is = [&](QKeySequence::StandardKey plain, QKeySequence::StandardKey selecting) {
    return event->matches(plain) || event->matches(selecting);
  };
  if (is(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar)) {
    return move(!shift && hasSelection() ? std::max(caret_, anchor_) : nextPosition(caret_));
  }
  if (is(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar)) {
    return move(!shift && hasSelection() ? std::min(caret_, anchor_) : previousPosition(caret_));
  }
  if (is(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord)) return move(wordEnd(caret_));
  if (is(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord)) return move(wordStart(caret_));
  if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine)) return move(verticalMove(caret_, 1, goal()), true);
  if (is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
    return move(verticalMove(caret_, -1, goal()), true);
  }
  if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage) ||
      is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
    const int rows = (event->key() == Qt::Key_PageDown ? 1 : -1) * std::max(1, visibleRows() - 1);
    const qreal x = goal();
    RowPos top = top_;
    for (int i = 0; i < std::abs(rows); ++i) {
      if (!(rows < 0 ? previousRow(top) : nextRow(top))) break;
    }
    scrollToRow(top);
    return move(verticalMove(caret_, rows, x), true);
  }
  if (is(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine)) return move(rowStart(caret_, false));
  if (is(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine)) return move(rowStart(caret_, true));
  if (is(QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock)) return move({caret_.line, 0});
  if (is(QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock)) {
    return move({caret_.line, store_.lineLength(caret_.line)});
  }
  if (is(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument)) return move({0, 0});
  if (is(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument)) return move(store_.end());

  if (readOnly_) {
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (!hasSelection()) anchor_ = previousPosition(caret_);
    return replaceSelection(QString(), TextStore::Merge::Typing);
  }
  if (event == QKeySequence::Delete) {
    if (!hasSelection()) anchor_ = nextPosition(caret_);
    return replaceSelection(QString(), TextStore::Merge::Typing);
  }
  if (event == QKeySequence::DeleteStartOfWord) {
    if (!hasSelection()) anchor_ = wordStart(caret_);
    return replaceSelection(QString(), TextStore::Merge::No);
  }
  if (event == QKeySequence::DeleteEndOfWord) {
    if (!hasSelection()) anchor_ = wordEnd(caret_);
    return replaceSelection(QString(), TextStore::Merge::No);
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    return replaceSelection(QStringLiteral("\n"), TextStore::Merge::Typing);
  }
  const QString text = event->text();
  if (!text.isEmpty() && (text[0].isPrint() || text[0] == u'\t') && !(event->modifiers() & Qt::ControlModifier)) {
    return insertText(text);
  }
  event->ignore();
}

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

bool TextView::handleEvent(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Editing keys are the view's, not the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(e);
    const bool editing = key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste ||
                         key == QKeySequence::SelectAll || key == QKeySequence::Undo || key == QKeySequence::Redo ||
                         key == QKeySequence::Delete || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                         key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                         (!key->text().isEmpty() && key->text()[0].isPrint() &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (editing) {
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress && !tabChangesFocus_) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// ---------------------------------------------------------------- mouse

TextCursor TextView::cursorAt(QPoint point) {
  RowPos pos = top_;
  qreal y = 0;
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

void TextView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::MiddleButton) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!readOnly_ && clipboard->supportsSelection()) {
      moveCaret(cursorAt(point), false);
      replaceSelection(clipboard->text(QClipboard::Selection), TextStore::Merge::No);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const TextCursor at = cursorAt(point);
  if (tripleClick_.isActive() && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
    tripleClick_.stop();
    dragUnit_ = Unit::Line;
    dragOrigin_ = at;
    anchor_ = {at.line, 0};
    moveCaret({at.line, store_.lineLength(at.line)}, true);
    dragging_ = true;
    return;
  }
  dragUnit_ = Unit::Char;
  dragging_ = true;
  dragOrigin_ = at;
  moveCaret(at, event->modifiers() & Qt::ShiftModifier);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const TextCursor at = cursorAt(point);
  dragUnit_ = Unit::Word;
  dragOrigin_ = at;
  dragging_ = true;
  const QString& text = lineInfo(at.line).text;
  qsizetype from = at.column, to = at.column;
  if (at.column < text.size()) {
    const CharClass kind = ClassOf(text[at.column]);
    while (from > 0 && ClassOf(text[from - 1]) == kind) --from;
    while (to < text.size() && ClassOf(text[to]) == kind) ++to;
  }
  anchor_ = {at.line, from};
  moveCaret({at.line, to}, true);
  putSelectionOnX11();
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  tripleClickPoint_ = point;
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  if (point.y() < 0) {
    RowPos top = top_;
    if (previousRow(top)) scrollToRow(top);
  }
  const TextCursor at = cursorAt(point);
  switch (dragUnit_) {
    case Unit::Char:
      moveCaret(at, true);
      break;
    case Unit::Word:
      if (at < dragOrigin_) {
        anchor_ = std::max(anchor_, caret_);
        moveCaret(wordStart(nextPosition(at)), true);
      } else {
        anchor_ = std::min(anchor_, caret_);
        moveCaret(wordEnd(at), true);
      }
      break;
    case Unit::Line:
      if (at.line < dragOrigin_.line) {
        anchor_ = {dragOrigin_.line, store_.lineLength(dragOrigin_.line)};
        moveCaret({at.line, 0}, true);
      } else {
        anchor_ = {dragOrigin_.line, 0};
        moveCaret({at.line, store_.lineLength(at.line)}, true);
      }
      break;
  }
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    putSelectionOnX11();
  }
}

// ---------------------------------------------------------------- menu, focus, input method

QMenu* TextView::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  auto tr = [](const char* text) { return QCoreApplication::translate("QWidgetTextControl", text); };
  auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu->addAction(tr(text) + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  const bool canEdit = !readOnly_;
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
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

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
  auto* self = const_cast<TextView*>(this);
  const QString& line = self->lineInfo(caret_.line).text;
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
