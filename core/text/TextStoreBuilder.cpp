/*
 * Cuts incoming bytes or text into chunks of lines and queues them in ready_, from which the store
 * takes them on its own thread. Bytes pass through feed, which keeps an unfinished line in
 * partial_ and full lines in open_, until closeChunk queues that chunk; text goes through the
 * writer text_ and publishText instead. Memory is asked for before a chunk is queued, and a
 * refusal is thrown as bad_alloc, which the feeding calls turn into failed_. finish must come
 * last, since it adds the line after the last break.
 */
#include "core/text/TextStoreBuilder.h"

#include <QMutexLocker>

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/TextStore.h"

namespace kv {

using text_detail::Chunk;

namespace {

// The first CR or LF from data on; also whether any byte before it is 0x80 or above.
const char* NextStop(const char* data, const char* end, bool& high) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - data >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    const unsigned stops = unsigned(_mm_movemask_epi8(stop));
    const unsigned highs = unsigned(_mm_movemask_epi8(bytes));
    if (stops) {
      const int at = __builtin_ctz(stops);
      // Only bytes before the stop count: with the stop at index 3 the mask is 0b111, so a high
      // byte of the next line does not mark this one.
      high = high || (highs & ((1u << at) - 1)) != 0;
      return data + at;
    }
    high = high || highs != 0;
    data += 16;
  }
#endif
  for (; data < end; ++data) {
    const uchar b = uchar(*data);
    if (b == '\r' || b == '\n') return data;
    high = high || b >= 0x80;
  }
  return end;
}

// Lines a chunk read from a file holds at most.
constexpr qsizetype kRawChunkLines = 4096;

}  // namespace

TextStoreBuilder::TextStoreBuilder() = default;

TextStoreBuilder::TextStoreBuilder(Range) : range_(true) {}

// Shares every chunk but the last, whose lines are written anew with no break after the final one,
// so that the next text fed continues that line. Setting fedText_ makes finish take the text path
// even when nothing more is fed.
TextStoreBuilder::TextStoreBuilder(const TextSnapshot& start) {
  const std::vector<std::shared_ptr<Chunk>>& chunks = start.lines_->chunks;
  ready_.assign(chunks.begin(), chunks.end() - 1);
  const Chunk& last = *chunks.back();
  for (qsizetype i = 0; i < last.lineCount(); ++i) {
    if (i > 0) text_.append(u"\n");
    text_.append(last.line(i));
  }
  fedText_ = true;
}

TextStoreBuilder::~TextStoreBuilder() = default;

void TextStoreBuilder::fail() {
  QMutexLocker lock(&mutex_);
  failed_ = true;
}

void TextStoreBuilder::closeChunk() {
  if (!open_) return;
  open_->trim();
  // A range builder does not ask here; join asks for its chunks in one sum.
  if (!range_ && !growth_.grow(open_->heapBytes() + kStoreBytesPerChunk)) throw std::bad_alloc();
  std::shared_ptr<Chunk> chunk = std::move(open_);
  open_.reset();
  QMutexLocker lock(&mutex_);
  ready_.push_back(std::move(chunk));
}

void TextStoreBuilder::addLine(const char* data, qsizetype size) {
  if (!open_) startChunk();
  open_->appendBytes(data, size, false);
  open_->endLine();
  // Checked only after a whole line, so a line is never split between chunks: one of 100000 bytes
  // makes its chunk larger than kChunkBytes and closes it at once.
  if (open_->bufferSize() >= TextStore::kChunkBytes || open_->lineCount() >= kRawChunkLines) closeChunk();
}

// The line begun so far in partial_, ended.
void TextStoreBuilder::endPartialLine() {
  if (partialHigh_) startNonAscii();
  addLine(partial_.constData(), partial_.size());
  partial_.clear();
  partialHigh_ = false;
}

bool TextStoreBuilder::feed(const char* data, qsizetype size) {
  if (failed_) return false;
  try {
    const char* const end = data + size;
    // The last piece ended in a CR. Without keepBreakBytes_ that CR has already ended its line, so
    // an LF here is only skipped: "ab\r" then "\ncd" gives the line "ab" and leaves "cd" in
    // partial_. With it the line is still open, and this byte decides whether the CR was a break
    // or belongs to the line.
    if (pendingCr_ && data < end) {
      pendingCr_ = false;
      const bool crLf = *data == '\n';
      if (crLf) ++data;
      if (keepBreakBytes_ && crLf) {
        endPartialLine();
      } else if (keepBreakBytes_) {
        partial_ += '\r';
        partialHigh_ = true;
      } else if (!crLf) {
        madeLoneBreak_ = true;
      }
    }
    while (data < end) {
      bool high = false;
      const char* stop = NextStop(data, end, high);
      if (stop == end) {
        partial_.append(data, stop - data);
        if (high) partialHigh_ = true;
        break;
      }
      const bool crLf = *stop == '\r' && end - stop >= 2 && stop[1] == '\n';
      const bool crLast = *stop == '\r' && end - stop == 1;
      if (keepBreakBytes_ && !crLf) {
        // A lone CR or LF is a byte of the line; a CR at the end waits for the next byte.
        partial_.append(data, stop - data);
        if (high) partialHigh_ = true;
        if (crLast) {
          pendingCr_ = true;
          break;
        }
        partial_ += *stop;
        partialHigh_ = true;
        data = stop + 1;
        continue;
      }
      if (!crLf && !crLast) madeLoneBreak_ = true;
      if (partial_.isEmpty()) {
        // Must come before addLine, which may close the chunk; afterwards the mark would land on
        // the next one.
        if (high || partialHigh_) startNonAscii();
        addLine(data, stop - data);
      } else {
        partial_.append(data, stop - data);
        if (high || partialHigh_) startNonAscii();
        addLine(partial_.constData(), partial_.size());
        partial_.clear();
      }
      partialHigh_ = false;
      data = stop + (crLf ? 2 : 1);
      if (crLast) pendingCr_ = true;
    }
    return true;
  } catch (const std::bad_alloc&) {
    fail();
    return false;
  }
}

// The chunks the text writer has closed, once the memory for them was granted.
void TextStoreBuilder::publishText() {
  std::vector<std::shared_ptr<Chunk>> closed = text_.takeClosed();
  if (closed.empty()) return;
  qint64 bytes = 0;
  for (const auto& chunk : closed) bytes += chunk->heapBytes() + kStoreBytesPerChunk;
  if (!growth_.grow(bytes)) throw std::bad_alloc();
  QMutexLocker lock(&mutex_);
  ready_.insert(ready_.end(), std::make_move_iterator(closed.begin()), std::make_move_iterator(closed.end()));
}

bool TextStoreBuilder::feedText(QStringView text) {
  if (failed_) return false;
  try {
    fedText_ = true;
    text_.append(text);
    publishText();
    return true;
  } catch (const std::bad_alloc&) {
    fail();
    return false;
  }
}

// The line about to be added has bytes from 0x80 on.
void TextStoreBuilder::startNonAscii() {
  if (!open_) startChunk();
  if (utf8_) open_->setUtf8Bytes();
  // Appends no bytes, only the flag; addLine itself passes false for every line.
  open_->appendBytes(nullptr, 0, true);
}

void TextStoreBuilder::startChunk() {
  open_ = std::make_shared<Chunk>();
  if (utf8_) open_->setUtf8Bytes();
  // A chunk closes only after the line that reaches kChunkBytes, so the spare 256 bytes take up a
  // short overrun.
  open_->reserve(TextStore::kChunkBytes + 256, 512);
}

void TextStoreBuilder::finish() {
  try {
    if (fedText_) {
      if (!failed_) text_.finish();
      publishText();
    } else if (!failed_) {
      // The last line: what follows the last line break.
      if (keepBreakBytes_ && pendingCr_) {
        partial_ += '\r';
        partialHigh_ = true;
      }
      // Runs even when partial_ is empty: "a\n" gives the lines "a" and "", and no bytes at all
      // give one empty line.
      endPartialLine();
      partial_ = QByteArray();
      closeChunk();
    }
  } catch (const std::bad_alloc&) {
    fail();
  }
  // Set after the last chunks are queued, and also after a failure, so whoever sees finished_
  // under the lock finds nothing still to come.
  QMutexLocker lock(&mutex_);
  finished_ = true;
}

bool TextStoreBuilder::join(TextStoreBuilder& range) {
  if (failed_) return false;
  if (range.ready_.empty() && !range.open_ && range.partial_.isEmpty() && !range.pendingCr_ && !range.failed_) return true;
  try {
    if (range.failed_) throw std::bad_alloc();
    // This builder's open chunk goes first to keep the lines in order.
    closeChunk();
    range.closeChunk();
    std::vector<std::shared_ptr<Chunk>> chunks;
    chunks.swap(range.ready_);
    qint64 bytes = 0;
    for (const auto& chunk : chunks) {
      if (utf8_) chunk->setUtf8Bytes();
      bytes += chunk->heapBytes() + kStoreBytesPerChunk;
    }
    if (!growth_.grow(bytes)) throw std::bad_alloc();
    // The range's unfinished line and its waiting CR move here together, so the next feed or
    // finish treats them as if this builder had read those bytes.
    partial_.swap(range.partial_);
    pendingCr_ = range.pendingCr_;
    partialHigh_ = range.partialHigh_;
    madeLoneBreak_ = madeLoneBreak_ || range.madeLoneBreak_;
    QMutexLocker lock(&mutex_);
    ready_.insert(ready_.end(), std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end()));
    return true;
  } catch (const std::bad_alloc&) {
    fail();
    return false;
  }
}

bool TextStoreBuilder::finished() const {
  QMutexLocker lock(&mutex_);
  return finished_;
}

}  // namespace kv
