/*
 * Keeps an editable text as a list of chunks that may be shared with snapshots and other stores,
 * with two indexes beside it: the first line of each chunk, brought up to date with each change,
 * and its first character, counted only when a position is asked for. An edit goes through
 * replace, which prepares the undo step, then apply, which changes a chunk in place or has spliced
 * write new ones for replaceChunks, and last the step is committed. Undo and redo go through apply
 * too. Whatever may run out of memory is done before the text changes. A text being read arrives
 * by repeated takeFrom calls.
 */
#include "core/text/TextStore.h"

#include <QMutexLocker>

#include <algorithm>
#include <new>

#include "core/text/TextCapacity.h"

namespace kv {

using text_detail::Chunk;
using text_detail::ChunkWriter;
using text_detail::EndOf;
using text_detail::Guarded;

namespace {

QString Normalized(const QString& text) {
  if (!text.contains(u'\r')) return text;
  QString copy = text;
  // CR LF goes first: were the lone CRs replaced before it, "a\r\nb" would get two breaks instead
  // of one.
  copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  copy.replace(u'\r', u'\n');
  return copy;
}

// An edit putting in more units than this asks first whether the memory for them is there.
constexpr qsizetype kLargeEdit = qsizetype(1) << 20;

}  // namespace

TextStore::TextStore() {
  // Even an empty text has one line, so clamping to lineCount() - 1 has a line to land on.
  text_.chunks.push_back(Chunk::EmptyLine());
  text_.finishLineStarts();
}
TextStore::~TextStore() = default;
TextStore::TextStore(TextStore&&) noexcept = default;
TextStore& TextStore::operator=(TextStore&&) noexcept = default;

TextStore TextStore::fromCp936(const QByteArray& bytes) {
  TextStoreBuilder builder;
  builder.feed(bytes);
  // Finished before the take, so that one takeFrom gets the whole text and leaves no placeholder
  // line.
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

void TextStore::refreshCharStarts() const {
  const std::vector<ChunkPtr>& chunks = text_.chunks;
  // charStartsValid_ counts the entries that still hold; there is one more entry than chunks, the
  // last being the total length. With 3 chunks and 2 valid entries, the loop starts at chunk 1 and
  // fills entries 2 and 3.
  if (charStartsValid_ > qsizetype(chunks.size())) return;
  charStarts_.resize(chunks.size() + 1);
  qsizetype k = std::max<qsizetype>(charStartsValid_ - 1, 0);
  if (k == 0) charStarts_[0] = 0;
  for (; k < qsizetype(chunks.size()); ++k) {
    // Each chunk but the last ends with a line break.
    const qsizetype breaks = chunks[size_t(k)]->lineCount() - (k + 1 == qsizetype(chunks.size()) ? 1 : 0);
    // Chunks of "ab", "c" and of "d" give the entries 0, 5 and 6: 3 units and 2 breaks, then 1
    // unit and none. chars() may decode and throw, so the valid count moves on chunk by chunk and
    // keeps what was counted.
    charStarts_[size_t(k) + 1] = charStarts_[size_t(k)] + chunks[size_t(k)]->chars() + breaks;
    charStartsValid_ = k + 2;
  }
}

qsizetype TextStore::lineCount() const { return text_.lineCount(); }

QString TextStore::line(qsizetype index) const {
  return Guarded([&] { return text_.line(index); });
}

void TextStore::keepDecoded(qsizetype line) {
  Guarded([&] {
    const qsizetype k = text_.chunkOfLine(line);
    ChunkPtr& chunk = text_.chunks[size_t(k)];
    // A long line held as bytes would be decoded at each request; as UTF-16, lineView returns it
    // without a copy. The hint is the size in bytes, so nothing is decoded to decide this.
    if (chunk->isUtf16() || chunk->lineSizeHint(line - text_.lineStarts[size_t(k)]) <= 2 * kChunkBytes) return 0;
    if (chunk.use_count() > 1) {
      // A snapshot may be reading the shared chunk on another thread, so a copy is converted and
      // takes its place here. Neither index changes, as lines and characters stay the same.
      auto decoded = std::make_shared<Chunk>(*chunk);
      decoded->makeUtf16();
      chunk = std::move(decoded);
    } else {
      chunk->makeUtf16();
    }
    return 0;
  });
}

TextSnapshot TextStore::snapshot() const {
  // Copies the chunk pointers and line starts, not the text. From then on each chunk has a second
  // owner, which makes apply write new chunks instead of editing these.
  return Guarded([&] { return TextSnapshot(std::make_shared<const text_detail::ChunkLines>(text_)); });
}

qsizetype TextStore::chunkCount() const { return qsizetype(text_.chunks.size()); }

qsizetype TextStore::chunkOf(qsizetype line) const {
  return text_.chunkOfLine(std::clamp<qsizetype>(line, 0, lineCount() - 1));
}

TextStore::ChunkInfo TextStore::chunkInfo(qsizetype chunk) const { return text_.chunkInfo(chunk); }

void TextStore::chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const {
  Guarded([&] {
    text_.chunkLineSizes(chunk, sizes);
    return 0;
  });
}

qsizetype TextStore::lineLength(qsizetype index) const {
  return Guarded([&] { return text_.lineLength(index); });
}

qsizetype TextStore::length() const {
  return Guarded([&] {
    refreshCharStarts();
    // The last entry is the end of the last chunk, hence the length with a break counted as one
    // character.
    return charStarts_.back();
  });
}

QString TextStore::text() const { return text({0, 0}, end()); }

QString TextStore::text(TextCursor from, TextCursor to) const {
  return Guarded([&] { return text_.text(from, to); });
}

TextCursor TextStore::cursorAt(qsizetype position) const {
  return Guarded([&] {
    position = std::clamp<qsizetype>(position, 0, length());
    // The total at the end is left out of the search, so a position at the very end falls into the
    // last chunk. length() above has brought the entries up to date.
    const auto it = std::upper_bound(charStarts_.begin(), charStarts_.end() - 1, position);
    const qsizetype k = qsizetype(it - charStarts_.begin()) - 1;
    qsizetype rest = position - charStarts_[size_t(k)];
    const Chunk& chunk = *text_.chunks[size_t(k)];
    for (qsizetype i = 0; i < chunk.lineCount(); ++i) {
      const qsizetype size = chunk.lineLength(i);
      if (rest <= size) return TextCursor{text_.lineStarts[size_t(k)] + i, rest};
      rest -= size + 1;
    }
    return end();
  });
}

qsizetype TextStore::positionOf(TextCursor cursor) const {
  return Guarded([&] {
    cursor = clamp(cursor);
    const qsizetype k = text_.chunkOfLine(cursor.line);
    refreshCharStarts();
    qsizetype position = charStarts_[size_t(k)];
    // Only lines of the cursor's own chunk are measured, each with 1 for its break; the chunks
    // before it are already summed in charStarts_.
    for (qsizetype i = text_.lineStarts[size_t(k)]; i < cursor.line; ++i) position += lineLength(i) + 1;
    return position + cursor.column;
  });
}

TextCursor TextStore::clamp(TextCursor cursor) const {
  return Guarded([&] { return text_.clamp(cursor); });
}

TextCursor TextStore::end() const {
  return Guarded([&] { return text_.end(); });
}

bool TextStore::atLineStart() const { return lineLength(lineCount() - 1) == 0; }

// The chunks from the one holding from to the one holding to, written again with text in place
// of what lies between the two.
std::vector<TextStore::ChunkPtr> TextStore::spliced(TextCursor from, TextCursor to, const QString& text) const {
  const qsizetype c0 = text_.chunkOfLine(from.line);
  const qsizetype c1 = text_.chunkOfLine(to.line);
  const Chunk& head = *text_.chunks[size_t(c0)];
  const Chunk& tail = *text_.chunks[size_t(c1)];
  const qsizetype headLine = from.line - text_.lineStarts[size_t(c0)];
  const qsizetype tailLine = to.line - text_.lineStarts[size_t(c1)];
  // Lines of the result: a small one stays one chunk, a large one is cut every kChunkLines.
  const qsizetype lines = headLine + text.count(u'\n') + tail.lineCount() - tailLine;
  const bool one = lines <= 2 * kChunkLines;
  // An upper figure: it counts the parts that are cut away too, and a chunk of bytes has at least
  // one byte to a unit. When both places are in one chunk, its buffer is counted once.
  const qsizetype units = head.bufferSize() + text.size() + (c1 != c0 ? tail.bufferSize() : 0);
  ChunkWriter writer(one ? lines : kChunkLines, one && units <= ChunkWriter::kUnits ? units : 0);
  QString scratch;
  for (qsizetype i = 0; i < headLine; ++i) {
    writer.append(head.lineView(i, scratch));
    writer.append(u"\n");
  }
  // The columns must lie within their lines, here and for the tail below; replace sees to that by
  // clamping.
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
  std::vector<ChunkPtr>& chunks = text_.chunks;
  // Room is made for the old and the new chunks together, more than the result needs. charStarts_
  // is included although it is filled later.
  chunks.reserve(chunks.size() + made.size());
  text_.lineStarts.reserve(chunks.size() + made.size() + 1);
  charStarts_.reserve(chunks.size() + made.size() + 1);
  // Nothing below allocates.
  const qsizetype common = std::min<qsizetype>(count, qsizetype(made.size()));
  // One chunk replaced by three at index 3: the first overwrites 3, the other two are inserted at
  // 4. Three replaced by one: 3 is overwritten, 4 and 5 are erased.
  for (qsizetype i = 0; i < common; ++i) chunks[size_t(first + i)] = std::move(made[size_t(i)]);
  if (qsizetype(made.size()) < count) {
    chunks.erase(chunks.begin() + first + common, chunks.begin() + first + count);
  } else {
    chunks.insert(chunks.begin() + first + common, std::make_move_iterator(made.begin() + common),
                   std::make_move_iterator(made.end()));
  }
  text_.lineStartsChangedFrom(first);
  text_.finishLineStarts();
  // The start of chunk first depends only on the chunks before it, so entries 0 to first still
  // hold.
  charStartsValid_ = std::min(charStartsValid_, first + 1);
}

// Changes the text; on failure throws before anything changed.
TextEdit TextStore::apply(TextCursor from, TextCursor to, const QString& text) {
  // Expects places that are clamped and in order, and text with "\n" as its only break. Nothing
  // here touches the undo history; the callers do that around the call.
  const TextEdit edit{from, to, EndOf(from, text)};
  const qsizetype c0 = text_.chunkOfLine(from.line);
  const qsizetype c1 = text_.chunkOfLine(to.line);
  // Within a chunk no other store or snapshot shares: in place, when the chunk's form allows and
  // it does not grow past twice the lines a chunk holds.
  ChunkPtr& chunk = text_.chunks[size_t(c0)];
  const qsizetype first = text_.lineStarts[size_t(c0)];
  const qsizetype breaks = text.count(u'\n');
  if (c0 == c1 && chunk.use_count() == 1 && chunk->lineCount() + breaks - (to.line - from.line) <= 2 * kChunkLines &&
      chunk->replace(from.line - first, from.column, to.line - first, to.column, text)) {
    // With as many breaks put in as taken out, later chunks start at the same lines. Their
    // character starts may still have moved, so those are dropped below in either case.
    if (breaks != to.line - from.line) text_.lineStartsChangedFrom(c0);
    text_.finishLineStarts();
    charStartsValid_ = std::min(charStartsValid_, c0 + 1);
    return edit;
  }
  // spliced has built all the new chunks before replaceChunks starts, so a failure while writing
  // them leaves the text alone.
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
    // Read now, because apply overwrites it and undo needs it.
    QString removed = text(from, to);
    const bool paste = merge == Merge::Paste;
    // Typing "a" passes true, true to prepare; typing a line break passes false, true; a paste
    // passes true, false, with or without breaks.
    const bool typing = (merge == Merge::Typing && !inserted.contains(u'\n')) || paste;
    // Prepared before the edit, so that nothing after it can fail.
    text_detail::UndoHistory::Step step = history_.prepare(from, to, std::move(removed), inserted, typing, !paste);
    const TextEdit edit = apply(from, to, inserted);
    // Recorded only once the text has changed: if apply throws, the prepared step is dropped and
    // the history still matches the text.
    history_.commit(std::move(step));
    return edit;
  });
}

TextEdit TextStore::insert(TextCursor at, const QString& text, Merge merge) { return replace(at, at, text, merge); }
TextEdit TextStore::remove(TextCursor from, TextCursor to, Merge merge) { return replace(from, to, QString(), merge); }
TextEdit TextStore::insert(qsizetype position, const QString& text) { return insert(cursorAt(position), text); }
TextEdit TextStore::remove(qsizetype position, qsizetype length) {
  // Both places are found before anything is removed, and cursorAt clamps them, so a length past
  // the end removes up to the end.
  return remove(cursorAt(position), cursorAt(position + length));
}

TextEdit TextStore::appendLine(const QString& item) {
  breakMerge();
  // "b" added to "a" gives "a\nb"; added to "a\n" it gives "a\nb\n", so a text that ended with a
  // break still does.
  return Guarded([&] { return insert(end(), atLineStart() ? item + u'\n' : u'\n' + item); });
}

namespace {

// A chunk's lines written again, with the last one left out or an empty line added after them.
std::vector<std::shared_ptr<Chunk>> Rewritten(const Chunk& chunk, bool dropLast, bool addEmpty) {
  const qsizetype keep = chunk.lineCount() - (dropLast ? 1 : 0);
  // When the chunk was just the empty last line, nothing is left of it and no chunk takes its
  // place.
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
  // A small item, or one still being read, is put in as text and can be undone. A larger one
  // shares its chunks with this store instead of being copied.
  if (item.building() || item.length() <= kLargeEdit) return appendLine(item.text());
  breakMerge();
  return Guarded([&] {
    const TextCursor from = end();
    // Each chunk but the last ends with a line break. At a line start the empty last line goes
    // and the item ends with a line break of its own; otherwise the break comes before it.
    const bool atStart = atLineStart();
    const std::vector<ChunkPtr>& own = text_.chunks;
    const std::vector<ChunkPtr>& items = item.text_.chunks;
    std::vector<ChunkPtr> made = atStart ? Rewritten(*own.back(), true, false) : std::vector<ChunkPtr>();
    if (!atStart) made.push_back(own.back());
    // These chunks now belong to both stores; their use count keeps either store from editing them
    // in place.
    made.insert(made.end(), items.begin(), items.end() - 1);
    if (atStart) {
      std::vector<ChunkPtr> last = Rewritten(*items.back(), false, true);
      made.insert(made.end(), last.begin(), last.end());
    } else {
      made.push_back(items.back());
    }
    replaceChunks(qsizetype(own.size()) - 1, 1, std::move(made));
    // No undo step was prepared for this change, so the history goes and the append cannot be
    // undone.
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
    // Reserved before the swap, so that a failure here leaves the old text in place. Both valid
    // counts then go to 0, as no old start applies to the new chunks.
    text_.lineStarts.reserve(made.size() + 1);
    text_.chunks.swap(made);
    text_.lineStartsValid = charStartsValid_ = 0;
    text_.finishLineStarts();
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
    // The step's inserted text lies from step.from to EndOf of it, and the removed text goes back
    // there: "x" typed over "ab" at column 3 is taken out from 3 to 4. The step is read from the
    // history, which moves on only after apply succeeded.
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
    // The mirror of undo: the removed text is in the text again, so its extent is what the
    // inserted text replaces.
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
    // After the finishing take building_ is false, and a further take would count as a first one
    // and clear the text.
    if (builder.delivered_) return 0;
    // Only pointers are swapped under the lock, so whoever fills the builder is hardly held up;
    // the text is changed after the lock is released.
    taken.swap(builder.ready_);
    finished = builder.finished_;
    builder.delivered_ = finished;
  }
  // The first take replaces the text; until the build finishes, the last line is an empty one
  // that stands for the lines still to come.
  return Guarded([&] {
    std::vector<ChunkPtr>& chunks = text_.chunks;
    qsizetype kept = qsizetype(chunks.size()) - 1;  // the placeholder's start stays valid
    // One more than the chunks taken, for the placeholder. With 3 chunks and a placeholder, taking
    // 2 goes from 4 to 3, then 5, then 6 with the new placeholder.
    chunks.reserve(chunks.size() + taken.size() + 1);
    text_.lineStarts.reserve(chunks.size() + taken.size() + 2);
    if (!building_) {
      chunks.clear();
      clearUndo();
      building_ = true;
      kept = 0;
    } else {
      chunks.pop_back();
    }
    qsizetype added = 0;
    for (const auto& chunk : taken) added += chunk->lineCount();
    chunks.insert(chunks.end(), taken.begin(), taken.end());
    if (finished) building_ = false;
    // A finished build that brought no chunk at all still leaves one empty line.
    if (!finished || chunks.empty()) chunks.push_back(Chunk::EmptyLine());
    // The placeholder's start stays valid, but the entry after it (the end, when the take
    // added nothing and the placeholder went) must be counted again.
    text_.lineStartsValid = std::min(text_.lineStartsValid, kept);
    // When the placeholder goes and nothing comes after, the chunk before it becomes the last and
    // loses the break counted for it, so the entry after that chunk is counted again.
    charStartsValid_ = std::min(charStartsValid_, kept);
    if (kept == 0) text_.lineStartsValid = charStartsValid_ = 0;
    text_.finishLineStarts();
    return added;
  });
}

qsizetype TextStore::writeCp936(const Sink& sink) const {
  return Guarded([&] { return text_.writeCp936(sink); });
}

}  // namespace kv
