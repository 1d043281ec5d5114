#include "core/text/TextSnapshot.h"

#include <algorithm>

namespace kv {

namespace {

std::shared_ptr<const text_detail::ChunkLines> EmptyLines() {
  auto lines = std::make_shared<text_detail::ChunkLines>();
  lines->chunks.push_back(text_detail::Chunk::EmptyLine());
  lines->finishLineStarts();
  return lines;
}

}  // namespace

TextSnapshot::TextSnapshot() : lines_(EmptyLines()) {}

qsizetype TextSnapshot::chunkOf(qsizetype line) const {
  return lines_->chunkOfLine(std::clamp<qsizetype>(line, 0, lineCount() - 1));
}

}  // namespace kv
