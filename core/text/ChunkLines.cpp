/*
 * Answers line and position queries over a text held as a list of chunks, by way of an index of
 * each chunk's first line. A lookup finds the chunk by binary search and passes it the line's
 * number within that chunk. The index must be current before any lookup; finishLineStarts rebuilds
 * just the part that a change made stale.
 */
#include "core/text/ChunkLines.h"

#include <algorithm>

namespace kv::text_detail {

qsizetype ChunkLines::chunkOfLine(qsizetype line) const {
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end() - 1, line);
  return qsizetype(it - lineStarts.begin()) - 1;
}

const Chunk& ChunkLines::chunkForLine(qsizetype line, qsizetype& local) const {
  const qsizetype k = chunkOfLine(line);
  local = line - lineStarts[size_t(k)];
  return *chunks[size_t(k)];
}

QString ChunkLines::line(qsizetype index) const {
  qsizetype local = 0;
  return chunkForLine(index, local).line(local);
}

qsizetype ChunkLines::lineLength(qsizetype index) const {
  qsizetype local = 0;
  return chunkForLine(index, local).lineLength(local);
}

TextCursor ChunkLines::clamp(TextCursor cursor) const {
  if (cursor.line < 0) return {0, 0};
  if (cursor.line >= lineCount()) return end();
  return {cursor.line, std::clamp<qsizetype>(cursor.column, 0, lineLength(cursor.line))};
}

TextCursor ChunkLines::end() const {
  const qsizetype last = lineCount() - 1;
  return {last, lineLength(last)};
}

QString ChunkLines::text(TextCursor from, TextCursor to) const {
  from = clamp(from);
  to = clamp(to);
  // Swapped only after clamping, so the ends may come in either order.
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
}

ChunkInfo ChunkLines::chunkInfo(qsizetype chunk) const {
  const Chunk& c = *chunks[size_t(chunk)];
  return ChunkInfo{c.serial(), lineStarts[size_t(chunk)], c.lineCount()};
}

void ChunkLines::chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const {
  const Chunk& c = *chunks[size_t(chunk)];
  sizes.resize(size_t(c.lineCount()));
  for (qsizetype i = 0; i < c.lineCount(); ++i) sizes[size_t(i)] = c.lineSizeHint(i);
}

qsizetype ChunkLines::writeCp936(const Sink& sink) const {
  qsizetype unencodable = 0;
  const qsizetype count = qsizetype(chunks.size());
  QByteArray bytes;
  for (qsizetype k = 0; k < count; ++k) {
    // One buffer serves every chunk, so the sink must use or copy the data before it returns.
    bytes.truncate(0);
    unencodable += chunks[size_t(k)]->appendCp936(bytes, k + 1 < count);
    sink(bytes.constData(), bytes.size());
  }
  return unencodable;
}

void ChunkLines::finishLineStarts() {
  if (lineStartsValid > qsizetype(chunks.size())) return;
  lineStarts.resize(chunks.size() + 1);
  // Resumes at the last entry still valid: after a change from chunk 2 on, lineStarts[2] stands
  // and the entries after it are summed again.
  qsizetype k = std::max<qsizetype>(lineStartsValid - 1, 0);
  if (k == 0) lineStarts[0] = 0;
  for (; k < qsizetype(chunks.size()); ++k) lineStarts[size_t(k) + 1] = lineStarts[size_t(k)] + chunks[size_t(k)]->lineCount();
  lineStartsValid = qsizetype(chunks.size()) + 1;
}

}  // namespace kv::text_detail
