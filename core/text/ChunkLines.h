#pragma once
// The chunks of a text with the first line of each: what a store holds and a snapshot shares.
// Reading never changes anything, so a snapshot's copy can be read on any thread; only the
// store that owns its list changes it, and it brings the line index up to date before any
// read (finishLineStarts).
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/TextChunk.h"
#include "core/text/TextEdit.h"

namespace kv::text_detail {

// Where a chunk's lines lie in the text, and a serial that changes whenever they do (a new chunk
// has a serial never used before).
struct ChunkInfo {
  quint64 serial = 0;
  qsizetype firstLine = 0;
  qsizetype lines = 0;
};

struct ChunkLines {
  using ChunkPtr = std::shared_ptr<Chunk>;
  using Sink = std::function<void(const char* data, qsizetype size)>;

  std::vector<ChunkPtr> chunks;
  // The first line of each chunk and, last, the line count; valid below lineStartsValid.
  std::vector<qsizetype> lineStarts;
  qsizetype lineStartsValid = 0;

  qsizetype lineCount() const { return lineStarts.back(); }
  qsizetype chunkOfLine(qsizetype line) const;
  const Chunk& chunkForLine(qsizetype line, qsizetype& local) const;
  QString line(qsizetype index) const;
  qsizetype lineLength(qsizetype index) const;
  TextCursor clamp(TextCursor cursor) const;
  TextCursor end() const;
  QString text(TextCursor from, TextCursor to) const;
  ChunkInfo chunkInfo(qsizetype chunk) const;
  // A guess at each line's length in the chunk without decoding it.
  void chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const;
  qsizetype writeCp936(const Sink& sink) const;

  // After a change of the chunks from chunk first on: their lines are counted again.
  void lineStartsChangedFrom(qsizetype first) { lineStartsValid = std::min(lineStartsValid, first + 1); }
  // Counts what changed; lineStarts must have room for every chunk (no allocation then).
  void finishLineStarts();
};

}  // namespace kv::text_detail
