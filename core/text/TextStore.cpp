#include "core/text/TextStore.h"

#include <QMutexLocker>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Cp936.h"

namespace kv {

namespace text_detail {

// Lines either as the bytes they were read as (raw) or as text. Raw lines lie one after the
// other in bytes, without their line breaks; starts has one entry more than there are lines.
struct Chunk {
  bool raw = false;
  bool ascii = false;  // raw bytes all below 0x80: a byte is a unit
  bool utf8 = false;   // raw bytes are UTF-8, not code page 936
  QByteArray bytes;
  std::vector<quint32> starts;
  std::vector<QString> lines;
  // Units of all lines, line breaks not counted; -1 while a raw chunk has not been counted.
  mutable qsizetype chars = 0;
  quint64 serial = NextSerial();

  static quint64 NextSerial() {
    static std::atomic<quint64> last{0};
    return ++last;
  }

  qsizetype lineCount() const { return raw ? qsizetype(starts.size()) - 1 : qsizetype(lines.size()); }
};

}  // namespace text_detail

using text_detail::Chunk;

namespace {

// The one place where the bytes of a line become text; a line's bytes hold no CR, LF or NUL,
// and no character of the code page spans a line break, so each line decodes on its own.
QString DecodeLine(const char* data, qsizetype size) {
  return DecodeCp936(QByteArray::fromRawData(data, size));
}

// A U+FEFF at the start of a line is a character of the line, not a byte-order mark.
QString DecodeUtf8Line(const char* data, qsizetype size) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(data, size));
}

QString RawLine(const Chunk& chunk, qsizetype index) {
  const quint32 start = chunk.starts[size_t(index)];
  const quint32 stop = chunk.starts[size_t(index) + 1];
  const char* data = chunk.bytes.constData() + start;
  if (chunk.ascii) return QString::fromLatin1(data, stop - start);
  if (chunk.utf8) return DecodeUtf8Line(data, stop - start);
  return DecodeLine(data, stop - start);
}

// A raw chunk's lines as text, for editing it.
std::vector<QString> DecodedLines(const Chunk& chunk) {
  if (!chunk.raw) return chunk.lines;
  std::vector<QString> lines;
  lines.reserve(size_t(chunk.lineCount()));
  for (qsizetype i = 0; i < chunk.lineCount(); ++i) lines.push_back(RawLine(chunk, i));
  return lines;
}

qsizetype SumSizes(const std::vector<QString>& lines) {
  qsizetype sum = 0;
  for (const QString& line : lines) sum += line.size();
  return sum;
}

std::shared_ptr<Chunk> OwnedChunk(std::vector<QString> lines) {
  auto chunk = std::make_shared<Chunk>();
  chunk->chars = SumSizes(lines);
  chunk->lines = std::move(lines);
  return chunk;
}

// The lines of text with "\n", CR LF or lone CR between them.
std::vector<QString> SplitLines(const QString& text) {
  std::vector<QString> pieces;
  qsizetype start = 0;
  const qsizetype size = text.size();
  const QChar* data = text.constData();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = data[i].unicode();
    if (c != u'\n' && c != u'\r') continue;
    pieces.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  pieces.push_back(start == 0 ? text : text.mid(start));
  return pieces;
}

QString Normalized(const QString& text) {
  if (!text.contains(u'\r')) return text;
  QString copy = text;
  copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  copy.replace(u'\r', u'\n');
  return copy;
}

// Where text inserted at from ends.
TextCursor EndOf(TextCursor from, const QString& text) {
  const qsizetype lastBreak = text.lastIndexOf(u'\n');
  if (lastBreak < 0) return {from.line, from.column + text.size()};
  return {from.line + text.count(u'\n'), text.size() - lastBreak - 1};
}

// Splits owned lines into chunks of at most kChunkLines.
std::vector<std::shared_ptr<Chunk>> Rechunk(std::vector<QString>&& lines) {
  std::vector<std::shared_ptr<Chunk>> chunks;
  const size_t per = size_t(TextStore::kChunkLines);
  if (lines.size() <= 2 * per) {
    chunks.push_back(OwnedChunk(std::move(lines)));
    return chunks;
  }
  chunks.reserve(lines.size() / per + 1);
  for (size_t at = 0; at < lines.size(); at += per) {
    const size_t stop = std::min(lines.size(), at + per);
    std::vector<QString> part(std::make_move_iterator(lines.begin() + at), std::make_move_iterator(lines.begin() + stop));
    chunks.push_back(OwnedChunk(std::move(part)));
  }
  return chunks;
}

template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace

// ---------------------------------------------------------------- store

TextStore::TextStore() { chunks_.push_back(OwnedChunk({QString()})); }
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

qsizetype TextStore::chunkChars(qsizetype index) const {
  const Chunk& chunk = *chunks_[size_t(index)];
  if (chunk.chars >= 0) return chunk.chars;
  if (chunk.ascii) return chunk.chars = chunk.bytes.size();
  qsizetype sum = 0;
  for (qsizetype i = 0; i < chunk.lineCount(); ++i) sum += RawLine(chunk, i).size();
  chunk.chars = sum;
  return sum;
}

void TextStore::refreshCharStarts() const {
  if (charStartsValid_ > qsizetype(chunks_.size())) return;
  charStarts_.resize(chunks_.size() + 1);
  qsizetype k = std::max<qsizetype>(charStartsValid_ - 1, 0);
  if (k == 0) charStarts_[0] = 0;
  for (; k < qsizetype(chunks_.size()); ++k) {
    // Each chunk but the last ends with a line break.
    const qsizetype breaks = chunks_[size_t(k)]->lineCount() - (k + 1 == qsizetype(chunks_.size()) ? 1 : 0);
    charStarts_[size_t(k) + 1] = charStarts_[size_t(k)] + chunkChars(k) + breaks;
    charStartsValid_ = k + 2;
  }
}

qsizetype TextStore::chunkOfLine(qsizetype line) const {
  refreshLineStarts();
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end() - 1, line);
  return qsizetype(it - lineStarts_.begin()) - 1;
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
    Chunk& chunk = *chunks_[size_t(k)];
    const qsizetype local = index - lineStarts_[size_t(k)];
    if (chunk.raw && chunk.bytes.size() > 2 * kChunkBytes) {
      // A chunk this large holds a line far longer than any other: decoding it on every request
      // would cost more than keeping its text.
      std::vector<QString> lines = DecodedLines(chunk);
      chunk.chars = SumSizes(lines);
      chunk.lines.swap(lines);
      chunk.raw = false;
      chunk.bytes = QByteArray();
      chunk.starts = std::vector<quint32>();
    }
    return chunk.raw ? RawLine(chunk, local) : chunk.lines[size_t(local)];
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
    return ChunkInfo{c.serial, lineStarts_[size_t(chunk)], c.lineCount()};
  });
}

void TextStore::chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const {
  Guarded([&] {
    const Chunk& c = *chunks_[size_t(chunk)];
    sizes.resize(size_t(c.lineCount()));
    for (qsizetype i = 0; i < c.lineCount(); ++i) {
      sizes[size_t(i)] = c.raw ? qsizetype(c.starts[size_t(i) + 1] - c.starts[size_t(i)]) : c.lines[size_t(i)].size();
    }
    return 0;
  });
}

qsizetype TextStore::lineLength(qsizetype index) const {
  return Guarded([&] {
    const qsizetype k = chunkOfLine(index);
    const Chunk& chunk = *chunks_[size_t(k)];
    const qsizetype local = index - lineStarts_[size_t(k)];
    if (!chunk.raw) return chunk.lines[size_t(local)].size();
    if (chunk.ascii) return qsizetype(chunk.starts[size_t(local) + 1] - chunk.starts[size_t(local)]);
    return RawLine(chunk, local).size();
  });
}

qsizetype TextStore::lineSizeHint(qsizetype index) const {
  return Guarded([&] {
    const qsizetype k = chunkOfLine(index);
    const Chunk& chunk = *chunks_[size_t(k)];
    const qsizetype local = index - lineStarts_[size_t(k)];
    if (!chunk.raw) return chunk.lines[size_t(local)].size();
    return qsizetype(chunk.starts[size_t(local) + 1] - chunk.starts[size_t(local)]);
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
      const qsizetype size = chunk.raw ? (chunk.ascii ? qsizetype(chunk.starts[size_t(i) + 1] - chunk.starts[size_t(i)])
                                                      : RawLine(chunk, i).size())
                                       : chunk.lines[size_t(i)].size();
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

// Changes the text; on failure throws before anything changed.
TextEdit TextStore::apply(TextCursor from, TextCursor to, const QString& text) {
  const TextEdit edit{from, to, EndOf(from, text)};
  const qsizetype c0 = chunkOfLine(from.line);
  const qsizetype first0 = lineStarts_[size_t(c0)];
  // Within one line of a decoded chunk: in place.
  if (from.line == to.line && !text.contains(u'\n') && !chunks_[size_t(c0)]->raw) {
    Chunk& chunk = *chunks_[size_t(c0)];
    QString& line = chunk.lines[size_t(from.line - first0)];
    line.replace(from.column, to.column - from.column, text);
    chunk.chars += text.size() - (to.column - from.column);
    chunk.serial = Chunk::NextSerial();
    charStartsValid_ = std::min(charStartsValid_, c0 + 1);
    return edit;
  }
  const qsizetype c1 = chunkOfLine(to.line);
  const qsizetype first1 = lineStarts_[size_t(c1)];
  std::vector<QString> lines = DecodedLines(*chunks_[size_t(c0)]);
  const std::vector<QString> tail = c1 == c0 ? lines : DecodedLines(*chunks_[size_t(c1)]);
  lines.resize(size_t(from.line - first0) + 1);  // up to the first line edited
  std::vector<QString> pieces = SplitLines(text);
  const QString suffix = tail[size_t(to.line - first1)].mid(to.column);
  lines.back().truncate(from.column);
  lines.back() += pieces.front();
  lines.insert(lines.end(), std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  lines.back() += suffix;
  lines.insert(lines.end(), tail.begin() + (to.line - first1) + 1, tail.end());
  std::vector<std::shared_ptr<Chunk>> made = Rechunk(std::move(lines));
  const qsizetype replaced = c1 - c0 + 1;
  chunks_.reserve(chunks_.size() + made.size());
  lineStarts_.reserve(chunks_.size() + made.size() + 1);
  charStarts_.reserve(chunks_.size() + made.size() + 1);
  // Nothing below allocates.
  const qsizetype common = std::min<qsizetype>(replaced, qsizetype(made.size()));
  for (qsizetype i = 0; i < common; ++i) chunks_[size_t(c0 + i)] = std::move(made[size_t(i)]);
  if (qsizetype(made.size()) < replaced) {
    chunks_.erase(chunks_.begin() + c0 + common, chunks_.begin() + c0 + replaced);
  } else {
    chunks_.insert(chunks_.begin() + c0 + common, std::make_move_iterator(made.begin() + common),
                   std::make_move_iterator(made.end()));
  }
  lineStartsValid_ = std::min(lineStartsValid_, c0 + 1);
  charStartsValid_ = std::min(charStartsValid_, c0 + 1);
  return edit;
}

void TextStore::record(Step step, bool typing) {
  redo_.clear();
  undo_.push_back(std::move(step));
  undo_.back().typing = typing;
  mergeOpen_ = typing;
}

TextEdit TextStore::replace(TextCursor from, TextCursor to, const QString& rawText, Merge merge) {
  return Guarded([&] {
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    QString inserted = Normalized(rawText);
    if (from == to && inserted.isEmpty()) return TextEdit{from, from, from};
    QString removed = text(from, to);
    const bool typing = (merge == Merge::Typing && !inserted.contains(u'\n')) || merge == Merge::Paste;
    // Prepared before the edit, so that nothing after it can fail.
    Step* last = typing && merge != Merge::Paste && mergeOpen_ && !undo_.empty() && undo_.back().typing ? &undo_.back() : nullptr;
    Step merged;
    bool doMerge = false;
    if (last) {
      if (removed.isEmpty() && from == EndOf(last->from, last->inserted)) {
        merged = {last->from, last->removed, last->inserted + inserted, true};
        doMerge = true;
      } else if (inserted.isEmpty() && last->inserted.isEmpty() && to == last->from) {
        merged = {from, removed + last->removed, QString(), true};  // backspace
        doMerge = true;
      } else if (inserted.isEmpty() && last->inserted.isEmpty() && from == last->from) {
        merged = {from, last->removed + removed, QString(), true};  // delete
        doMerge = true;
      }
    }
    if (!doMerge) undo_.reserve(undo_.size() + 1);
    const TextEdit edit = apply(from, to, inserted);
    if (doMerge) {
      std::swap(*last, merged);
      redo_.clear();
      mergeOpen_ = true;
    } else {
      record(Step{from, std::move(removed), std::move(inserted), typing}, typing);
    }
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

void TextStore::setText(const QString& text) {
  Guarded([&] {
    std::vector<std::shared_ptr<Chunk>> made = Rechunk(SplitLines(Normalized(text)));
    chunks_.swap(made);
    lineStartsValid_ = charStartsValid_ = 0;
    clearUndo();
    return 0;
  });
}

void TextStore::clear() { setText(QString()); }

bool TextStore::canUndo() const { return !undo_.empty(); }
bool TextStore::canRedo() const { return !redo_.empty(); }

TextEdit TextStore::undo() {
  if (undo_.empty()) return {};
  return Guarded([&] {
    const Step& step = undo_.back();
    redo_.reserve(redo_.size() + 1);
    const TextEdit edit = apply(step.from, EndOf(step.from, step.inserted), step.removed);
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    mergeOpen_ = false;
    return edit;
  });
}

TextEdit TextStore::redo() {
  if (redo_.empty()) return {};
  return Guarded([&] {
    const Step& step = redo_.back();
    undo_.reserve(undo_.size() + 1);
    const TextEdit edit = apply(step.from, EndOf(step.from, step.removed), step.inserted);
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    mergeOpen_ = false;
    return edit;
  });
}

void TextStore::breakMerge() { mergeOpen_ = false; }

void TextStore::clearUndo() {
  undo_.clear();
  redo_.clear();
  mergeOpen_ = false;
}

qsizetype TextStore::takeFrom(TextStoreBuilder& builder) {
  std::vector<std::shared_ptr<Chunk>> taken;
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
    if (!finished || chunks_.empty()) chunks_.push_back(OwnedChunk({QString()}));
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
    for (qsizetype k = 0; k < count; ++k) {
      const Chunk& chunk = *chunks_[size_t(k)];
      const bool last = k + 1 == count;
      if (chunk.raw && chunk.ascii) {
        QByteArray bytes;
        bytes.reserve(chunk.bytes.size() + 2 * chunk.lineCount());
        for (qsizetype i = 0; i < chunk.lineCount(); ++i) {
          if (i > 0) bytes += "\r\n";
          bytes.append(chunk.bytes.constData() + chunk.starts[size_t(i)], chunk.starts[size_t(i) + 1] - chunk.starts[size_t(i)]);
        }
        if (!last) bytes += "\r\n";
        sink(bytes.constData(), bytes.size());
        continue;
      }
      QString text;
      for (qsizetype i = 0; i < chunk.lineCount(); ++i) {
        if (i > 0) text += u'\n';
        text += chunk.raw ? RawLine(chunk, i) : chunk.lines[size_t(i)];
      }
      if (!last) text += u'\n';
      qsizetype bad = 0;
      const QByteArray bytes = EncodeCp936(text, &bad);
      unencodable += bad;
      sink(bytes.constData(), bytes.size());
    }
    return unencodable;
  });
}

// ---------------------------------------------------------------- builder

TextStoreBuilder::TextStoreBuilder() = default;
TextStoreBuilder::~TextStoreBuilder() = default;

namespace {

// The first CR, LF or NUL from data on; also whether any byte before it is 0x80 or above.
const char* NextStop(const char* data, const char* end, bool& high) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (end - data >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_cmpeq_epi8(bytes, zero));
    const unsigned stops = unsigned(_mm_movemask_epi8(stop));
    const unsigned highs = unsigned(_mm_movemask_epi8(bytes));
    if (stops) {
      const int at = __builtin_ctz(stops);
      high = high || (highs & ((1u << at) - 1)) != 0;
      return data + at;
    }
    high = high || highs != 0;
    data += 16;
  }
#endif
  for (; data < end; ++data) {
    const uchar b = uchar(*data);
    if (b == '\r' || b == '\n' || b == 0) return data;
    high = high || b >= 0x80;
  }
  return end;
}

constexpr qsizetype kRawChunkLines = 4096;

}  // namespace

void TextStoreBuilder::closeChunk() {
  if (!open_) return;
  open_->bytes.squeeze();
  std::shared_ptr<Chunk> chunk = std::move(open_);
  open_.reset();
  QMutexLocker lock(&mutex_);
  ready_.push_back(std::move(chunk));
}

void TextStoreBuilder::addLine(const char* data, qsizetype size) {
  if (!open_) startChunk();
  if (qsizetype(open_->bytes.size()) + size > qsizetype(0xFFFFFFFFu)) throw std::bad_alloc();
  open_->bytes.append(data, size);
  open_->starts.push_back(quint32(open_->bytes.size()));
  if (open_->bytes.size() >= TextStore::kChunkBytes || open_->lineCount() >= kRawChunkLines) closeChunk();
}

bool TextStoreBuilder::feed(const char* data, qsizetype size) {
  if (ended_ || failed_) return false;
  try {
    const char* const end = data + size;
    if (pendingCr_ && data < end) {
      pendingCr_ = false;
      if (*data == '\n') ++data;
    }
    while (data < end) {
      bool high = false;
      const char* stop = NextStop(data, end, high);
      if (stop == end) {
        partial_.append(data, stop - data);
        if (high) partialHigh_ = true;
        break;
      }
      if (partial_.isEmpty()) {
        if (high || partialHigh_) startNonAscii();
        addLine(data, stop - data);
      } else {
        partial_.append(data, stop - data);
        if (high || partialHigh_) startNonAscii();
        addLine(partial_.constData(), partial_.size());
        partial_.clear();
      }
      partialHigh_ = false;
      if (*stop == 0) {
        ended_ = true;
        lastEndedLine_ = true;
        return false;
      }
      data = stop + 1;
      if (*stop == '\r') {
        if (data == end) pendingCr_ = true;
        else if (*data == '\n') ++data;
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    QMutexLocker lock(&mutex_);
    failed_ = true;
    return false;
  }
}

// The line about to be added has bytes from 0x80 on.
void TextStoreBuilder::startNonAscii() {
  if (!open_) startChunk();
  open_->ascii = false;
  open_->utf8 = utf8_;
}

void TextStoreBuilder::decodeAsUtf8() { utf8_ = true; }

void TextStoreBuilder::startChunk() {
  open_ = std::make_shared<Chunk>();
  open_->raw = true;
  open_->ascii = true;
  open_->chars = -1;
  open_->starts.push_back(0);
  open_->bytes.reserve(TextStore::kChunkBytes + 256);
}

void TextStoreBuilder::finish() {
  try {
    // The last line: what follows the last line break, or the line the NUL ended, already added.
    if (!failed_ && !lastEndedLine_) {
      if (partialHigh_) startNonAscii();
      addLine(partial_.constData(), partial_.size());
    }
    partial_ = QByteArray();
    closeChunk();
  } catch (const std::bad_alloc&) {
    QMutexLocker lock(&mutex_);
    failed_ = true;
  }
  QMutexLocker lock(&mutex_);
  finished_ = true;
}

bool TextStoreBuilder::finished() const {
  QMutexLocker lock(&mutex_);
  return finished_;
}

}  // namespace kv
