#pragma once
// Text made into chunks as it comes, each line written once into its chunk's buffer: what an
// edit splices and what a generator produces. A chunk stays ASCII bytes until a line that is
// not ASCII comes.
#include <QStringView>

#include <memory>
#include <vector>

#include "core/text/TextChunk.h"

namespace kv::text_detail {

class ChunkWriter {
 public:
  // Lines a chunk holds at most, and the units after which it closes at the next line break.
  static constexpr qsizetype kLines = 512;
  static constexpr qsizetype kUnits = qsizetype(128) << 10;

  // expectedUnits: what the first chunk is likely to hold, reserved at once.
  explicit ChunkWriter(qsizetype maxLines = kLines, qsizetype expectedUnits = 0);
  // "\n" ends a line; the line begun last goes on with the next text.
  void append(QStringView text);
  // The text ends: the line begun last is its last line, even when empty.
  void finish();
  // The chunks closed so far, handed over.
  std::vector<std::shared_ptr<Chunk>> takeClosed();

 private:
  void endLine();
  void close();

  qsizetype maxLines_;
  std::shared_ptr<Chunk> open_;
  std::vector<std::shared_ptr<Chunk>> closed_;
  qsizetype lastSize_ = 0;  // the buffer of the chunk closed last (first: the caller's guess), to reserve the next
};

}  // namespace kv::text_detail
