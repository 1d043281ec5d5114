#include "core/text/TextStore.h"

#include <QMutexLocker>

#include <algorithm>
#include <new>

#include "core/text/TextCapacity.h"

namespace kv {

using text_detail::Chunk;
using text_detail::ChunkWriter;
using text_detail::EndOf;

namespace {

QString Normalized(const QString& text) {
  if (!text.contains(u'\r')) return text;
  QString copy = text;
  copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  copy.replace(u'\r', u'\n');
  return copy;
}

// An edit putting in more units than this asks first whether the memory for them is there.
constexpr qsizetype kLargeEdit = qsizetype(1) << 20;

template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace

TextStore::TextStore() { chunks_.push_back(Chunk::EmptyLine()); }
TextStore::~TextStore() = default;
TextStore::TextStore(TextStore&&) noexcept = default;
TextStore& TextStore::operator=(TextStore&&) noexcept = default;

TextStore TextStore::fromCp936(const QByteArray& bytes) {
  TextStoreBuilder builder;
  builder.feed(bytes);
  builder.finish();
  TextStore store;
  store.takeFrom(builder);
  return store;
}

TextStore TextStore::fromText(const QString& text) {
  TextStore store;
  store.setText(text);
  return store;
}

void TextStore::refreshLineStarts() const {
  if (lineStartsValid_ > qsizetype(chunks_.size())) return;
  lineStarts_.resize(chunks_.size() + 1);
  qsizetype k = std::max<qsizetype>(lineStartsValid_ - 1, 0);
  if (k == 0) lineStarts_[0] = 0;
  for (; k < qsizetype(chunks_.size()); ++k) lineStarts_[size_t(k) + 1] = lineStarts_[size_t(k)] + chunks_[size_t(k)]->lineCount();
  lineStartsValid_ = qsizetype(chunks_.size()) + 1;
}

void TextStore::refreshCharStarts() const {
  if (charStartsValid_ > qsizetype(chunks_.size())) return;
  charStarts_.resize(chunks_.size() + 1);
  qsizetype k = std::max<qsizetype>(charStartsValid_ - 1, 0);
  if (k == 0) charStarts_[0] = 0;
  for (; k < qsizetype(chunks_.size()); ++k) {
    // Each chunk but the last ends with a line break.
    const qsizetype breaks = chunks_[size_t(k)]->lineCount() - (k + 1 == qsizetype(chunks_.size()) ? 1 : 0);
    charStarts_[size_t(k) + 1] = charStarts_[size_t(k)] + chunks_[size_t(k)]->chars() + breaks;
    charStartsValid_ = k + 2;
  }
}

qsizetype TextStore::chunkOfLine(qsizetype line) const {
  refreshLineStarts();
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end() - 1, line);
  return qsizetype(it - lineStarts_.begin()) - 1;
}

Chunk& TextStore::chunkForLine(qsizetype line, qsizetype& local) const {
  const qsizetype k = chunkOfLine(line);
  local = line - lineStarts_[size_t(k)];
  return *chunks_[size_t(k)];
}

qsizetype TextStore::lineCount() const {
  return Guarded([&] {
    refreshLineStarts();
    return lineStarts_.back();
  });
}

QString TextStore::line(qsizetype index) const {
  return Guarded([&] {
    const qsizetype k = chunkOfLine(index);
    const qsizetype local = index - lineStarts_[size_t(k)];
    ChunkPtr& chunk = chunks_[size_t(k)];
    // A line this long, asked for again and again while it is shown, is decoded once for all;
    // a chunk another store shares (one being saved on another thread) is left as it is.
    if (!chunk->isUtf16() && chunk->lineSizeHint(local) > 2 * kChunkBytes) {
      if (chunk.use_count() > 1) {
        auto decoded = std::make_shared<Chunk>(*chunk);
        decoded->makeUtf16();
        chunk = std::move(decoded);
      } else {
        chunk->makeUtf16();
      }
    }
    return chunk->line(local);
  });
}

qsizetype TextStore::chunkCount() const { return qsizetype(chunks_.size()); }

qsizetype TextStore::chunkOf(qsizetype line) const {
  return Guarded([&] { return chunkOfLine(std::clamp<qsizetype>(line, 0, lineCount() - 1)); });
}

TextStore::ChunkInfo TextStore::chunkInfo(qsizetype chunk) const {
  return Guarded([&] {
    refreshLineStarts();
    const Chunk& c = *chunks_[size_t(chunk)];
    return ChunkInfo{c.serial(), lineStarts_[size_t(chunk)], c.lineCount()};
  });
}

void TextStore::chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const {
  Guarded([&] {
    const Chunk& c = *chunks_[size_t(chunk)];
    sizes.resize(size_t(c.lineCount()));
    for (qsizetype i = 0; i < c.lineCount(); ++i) sizes[size_t(i)] = c.lineSizeHint(i);
    return 0;
  });
}

qsizetype TextStore::lineLength(qsizetype index) const {
  return Guarded([&] {
    qsizetype local = 0;
    return chunkForLine(index, local).lineLength(local);
  });
}

qsizetype TextStore::length() const {
  return Guarded([&] {
    refreshCharStarts();
    return charStarts_.back();
  });
}

QString TextStore::text() const { return text({0, 0}, end()); }

QString TextStore::text(TextCursor from, TextCursor to) const {
  return Guarded([&] {
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    if (from.line == to.line) return line(from.line).mid(from.column, to.column - from.column);
    QString result = line(from.line).mid(from.column);
    for (qsizetype i = from.line + 1; i < to.line; ++i) {
      result += u'\n';
      result += line(i);
    }
    result += u'\n';
    result += line(to.line).left(to.column);
    return result;
  });
}

TextCursor TextStore::cursorAt(qsizetype position) const {
  return Guarded([&] {
    position = std::clamp<qsizetype>(position, 0, length());
    const auto it = std::upper_bound(charStarts_.begin(), charStarts_.end() - 1, position);
    const qsizetype k = qsizetype(it - charStarts_.begin()) - 1;
    qsizetype rest = position - charStarts_[size_t(k)];
    refreshLineStarts();
    const Chunk& chunk = *chunks_[size_t(k)];
    for (qsizetype i = 0; i < chunk.lineCount(); ++i) {
      const qsizetype size = chunk.lineLength(i);
      if (rest <= size) return TextCursor{lineStarts_[size_t(k)] + i, rest};
      rest -= size + 1;
    }
    return end();
  });
}

qsizetype TextStore::positionOf(TextCursor cursor) const {
  return Guarded([&] {
    cursor = clamp(cursor);
    const qsizetype k = chunkOfLine(cursor.line);
    refreshCharStarts();
    qsizetype position = charStarts_[size_t(k)];
    for (qsizetype i = lineStarts_[size_t(k)]; i < cursor.line; ++i) position += lineLength(i) + 1;
    return position + cursor.column;
  });
}

TextCursor TextStore::clamp(TextCursor cursor) const {
  const qsizetype lines = lineCount();
  if (cursor.line < 0) return {0, 0};
  if (cursor.line >= lines) return end();
  return {cursor.line, std::clamp<qsizetype>(cursor.column, 0, lineLength(cursor.line))};
}

TextCursor TextStore::end() const {
  const qsizetype last = lineCount() - 1;
  return {last, lineLength(last)};
}

bool TextStore::atLineStart() const { return lineLength(lineCount() - 1) == 0; }

// The chunks from the one holding from to the one holding to, written again with text in place
// of what lies between the two.
std::vector<TextStore::ChunkPtr> TextStore::spliced(TextCursor from, TextCursor to, const QString& text) const {
  const qsizetype c0 = chunkOfLine(from.line);
  const qsizetype c1 = chunkOfLine(to.line);
  const Chunk& head = *chunks_[size_t(c0)];
  const Chunk& tail = *chunks_[size_t(c1)];
  const qsizetype headLine = from.line - lineStarts_[size_t(c0)];
  const qsizetype tailLine = to.line - lineStarts_[size_t(c1)];
  // Lines of the result: a small one stays one chunk, a large one is cut every kChunkLines.
  const qsizetype lines = headLine + text.count(u'\n') + tail.lineCount() - tailLine;
  const bool one = lines <= 2 * kChunkLines;
  const qsizetype units = head.bufferSize() + text.size() + (c1 != c0 ? tail.bufferSize() : 0);
  ChunkWriter writer(one ? lines : kChunkLines, one && units <= ChunkWriter::kUnits ? units : 0);
  QString scratch;
  for (qsizetype i = 0; i < headLine; ++i) {
    writer.append(head.lineView(i, scratch));
    writer.append(u"\n");
  }
  writer.append(head.lineView(headLine, scratch).first(from.column));
  writer.append(text);
  writer.append(tail.lineView(tailLine, scratch).sliced(to.column));
  for (qsizetype i = tailLine + 1; i < tail.lineCount(); ++i) {
    writer.append(u"\n");
    writer.append(tail.lineView(i, scratch));
  }
  writer.finish();
  return writer.takeClosed();
}

// Puts made in place of count chunks from first on; allocates before it changes anything.
void TextStore::replaceChunks(qsizetype first, qsizetype count, std::vector<ChunkPtr>&& made) {
  chunks_.reserve(chunks_.size() + made.size());
  lineStarts_.reserve(chunks_.size() + made.size() + 1);
  charStarts_.reserve(chunks_.size() + made.size() + 1);
  // Nothing below allocates.
  const qsizetype common = std::min<qsizetype>(count, qsizetype(made.size()));
  for (qsizetype i = 0; i < common; ++i) chunks_[size_t(first + i)] = std::move(made[size_t(i)]);
  if (qsizetype(made.size()) < count) {
    chunks_.erase(chunks_.begin() + first + common, chunks_.begin() + first + count);
  } else {
    chunks_.insert(chunks_.begin() + first + common, std::make_move_iterator(made.begin() + common),
                   std::make_move_iterator(made.end()));
  }
  lineStartsValid_ = std::min(lineStartsValid_, first + 1);
  charStartsValid_ = std::min(charStartsValid_, first + 1);
}

// Changes the text; on failure throws before anything changed.
TextEdit TextStore::apply(TextCursor from, TextCursor to, const QString& text) {
  const TextEdit edit{from, to, EndOf(from, text)};
  const qsizetype c0 = chunkOfLine(from.line);
  const qsizetype c1 = chunkOfLine(to.line);
  // Within a chunk no other store shares: in place, when the chunk's form allows and it does not
  // grow past twice the lines a chunk holds.
  ChunkPtr& chunk = chunks_[size_t(c0)];
  const qsizetype first = lineStarts_[size_t(c0)];
  const qsizetype breaks = text.count(u'\n');
  if (c0 == c1 && chunk.use_count() == 1 && chunk->lineCount() + breaks - (to.line - from.line) <= 2 * kChunkLines &&
      chunk->replace(from.line - first, from.column, to.line - first, to.column, text)) {
    if (breaks != to.line - from.line) lineStartsValid_ = std::min(lineStartsValid_, c0 + 1);
    charStartsValid_ = std::min(charStartsValid_, c0 + 1);
    return edit;
  }
  replaceChunks(c0, c1 - c0 + 1, spliced(from, to, text));
  return edit;
}

TextEdit TextStore::replace(TextCursor from, TextCursor to, const QString& rawText, Merge merge) {
  return Guarded([&] {
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    QString inserted = Normalized(rawText);
    if (from == to && inserted.isEmpty()) return TextEdit{from, from, from};
    // The chunks the text needs (the undo step keeps the text itself, which is there already).
    if (inserted.size() > kLargeEdit &&
        !CanHoldStore(StoreBytes(inserted.count(u'\n'), inserted.size(), text_detail::IsAscii(inserted))))
      throw EOutOfMemory();
    QString removed = text(from, to);
    const bool paste = merge == Merge::Paste;
    const bool typing = (merge == Merge::Typing && !inserted.contains(u'\n')) || paste;
    // Prepared before the edit, so that nothing after it can fail.
    text_detail::UndoHistory::Step step = history_.prepare(from, to, std::move(removed), inserted, typing, !paste);
    const TextEdit edit = apply(from, to, inserted);
    history_.commit(std::move(step));
    return edit;
  });
}

TextEdit TextStore::insert(TextCursor at, const QString& text, Merge merge) { return replace(at, at, text, merge); }
TextEdit TextStore::remove(TextCursor from, TextCursor to, Merge merge) { return replace(from, to, QString(), merge); }
TextEdit TextStore::insert(qsizetype position, const QString& text) { return insert(cursorAt(position), text); }
TextEdit TextStore::remove(qsizetype position, qsizetype length) {
  return remove(cursorAt(position), cursorAt(position + length));
}

TextEdit TextStore::appendLine(const QString& item) {
  breakMerge();
  return Guarded([&] { return insert(end(), atLineStart() ? item + u'\n' : u'\n' + item); });
}

namespace {

// A chunk's lines written again, with the last one left out or an empty line added after them.
std::vector<std::shared_ptr<Chunk>> Rewritten(const Chunk& chunk, bool dropLast, bool addEmpty) {
  const qsizetype keep = chunk.lineCount() - (dropLast ? 1 : 0);
  if (keep == 0 && !addEmpty) return {};
  ChunkWriter writer(keep + 1);
  QString scratch;
  for (qsizetype i = 0; i < keep; ++i) {
    if (i > 0) writer.append(u"\n");
    writer.append(chunk.lineView(i, scratch));
  }
  if (addEmpty) writer.append(u"\n");
  writer.finish();
  return writer.takeClosed();
}

}  // namespace

TextEdit TextStore::appendLine(const TextStore& item) {
  if (item.building() || item.length() <= kLargeEdit) return appendLine(item.text());
  breakMerge();
  return Guarded([&] {
    const TextCursor from = end();
    // Each chunk but the last ends with a line break. At a line start the empty last line goes
    // and the item ends with a line break of its own; otherwise the break comes before it.
    const bool atStart = atLineStart();
    std::vector<ChunkPtr> made = atStart ? Rewritten(*chunks_.back(), true, false) : std::vector<ChunkPtr>();
    if (!atStart) made.push_back(chunks_.back());
    made.insert(made.end(), item.chunks_.begin(), item.chunks_.end() - 1);
    if (atStart) {
      std::vector<ChunkPtr> last = Rewritten(*item.chunks_.back(), false, true);
      made.insert(made.end(), last.begin(), last.end());
    } else {
      made.push_back(item.chunks_.back());
    }
    replaceChunks(qsizetype(chunks_.size()) - 1, 1, std::move(made));
    clearUndo();
    return TextEdit{from, from, end()};
  });
}

void TextStore::setText(const QString& text) {
  Guarded([&] {
    ChunkWriter writer;
    writer.append(Normalized(text));
    writer.finish();
    std::vector<ChunkPtr> made = writer.takeClosed();
    chunks_.swap(made);
    lineStartsValid_ = charStartsValid_ = 0;
    clearUndo();
    return 0;
  });
}

void TextStore::clear() { setText(QString()); }

bool TextStore::canUndo() const { return history_.canUndo(); }
bool TextStore::canRedo() const { return history_.canRedo(); }

TextEdit TextStore::undo() {
  if (!history_.canUndo()) return {};
  return Guarded([&] {
    const text_detail::UndoHistory::Step& step = history_.nextUndo();
    history_.reserveForUndo();
    const TextEdit edit = apply(step.from, EndOf(step.from, step.inserted), step.removed);
    history_.undone();
    return edit;
  });
}

TextEdit TextStore::redo() {
  if (!history_.canRedo()) return {};
  return Guarded([&] {
    const text_detail::UndoHistory::Step& step = history_.nextRedo();
    history_.reserveForRedo();
    const TextEdit edit = apply(step.from, EndOf(step.from, step.removed), step.inserted);
    history_.redone();
    return edit;
  });
}

void TextStore::breakMerge() { history_.breakMerge(); }

void TextStore::clearUndo() { history_.clear(); }

qsizetype TextStore::takeFrom(TextStoreBuilder& builder) {
  std::vector<ChunkPtr> taken;
  bool finished = false;
  {
    QMutexLocker lock(&builder.mutex_);
    if (builder.failed_) throw EOutOfMemory();
    if (builder.delivered_) return 0;
    taken.swap(builder.ready_);
    finished = builder.finished_;
    builder.delivered_ = finished;
  }
  // The first take replaces the text; until the build finishes, the last line is an empty one
  // that stands for the lines still to come.
  return Guarded([&] {
    qsizetype kept = qsizetype(chunks_.size()) - 1;  // the placeholder's start stays valid
    chunks_.reserve(chunks_.size() + taken.size() + 1);
    if (!building_) {
      chunks_.clear();
      clearUndo();
      building_ = true;
      kept = 0;
    } else {
      chunks_.pop_back();
    }
    qsizetype added = 0;
    for (const auto& chunk : taken) added += chunk->lineCount();
    chunks_.insert(chunks_.end(), taken.begin(), taken.end());
    if (finished) building_ = false;
    if (!finished || chunks_.empty()) chunks_.push_back(Chunk::EmptyLine());
    // The placeholder's start stays valid, but the entry after it (the end, when the take
    // added nothing and the placeholder went) must be counted again.
    lineStartsValid_ = std::min(lineStartsValid_, kept);
    charStartsValid_ = std::min(charStartsValid_, kept);
    if (kept == 0) lineStartsValid_ = charStartsValid_ = 0;
    return added;
  });
}

qsizetype TextStore::writeCp936(const Sink& sink) const {
  return Guarded([&] {
    qsizetype unencodable = 0;
    const qsizetype count = qsizetype(chunks_.size());
    QByteArray bytes;
    for (qsizetype k = 0; k < count; ++k) {
      bytes.truncate(0);
      unencodable += chunks_[size_t(k)]->appendCp936(bytes, k + 1 < count);
      sink(bytes.constData(), bytes.size());
    }
    return unencodable;
  });
}

}  // namespace kv
