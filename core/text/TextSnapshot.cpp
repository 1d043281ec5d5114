#include "core/text/TextSnapshot.h"

#include <algorithm>

#include "core/text/OutOfMemory.h"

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

using text_detail::Guarded;

QString TextSnapshot::line(qsizetype index) const {
  return Guarded([&] { return lines_->line(index); });
}

qsizetype TextSnapshot::lineLength(qsizetype index) const {
  return Guarded([&] { return lines_->lineLength(index); });
}

QString TextSnapshot::text() const { return text({0, 0}, end()); }

QString TextSnapshot::text(TextCursor from, TextCursor to) const {
  return Guarded([&] { return lines_->text(from, to); });
}

TextCursor TextSnapshot::end() const {
  return Guarded([&] { return lines_->end(); });
}

qsizetype TextSnapshot::writeCp936(const Sink& sink) const {
  return Guarded([&] { return lines_->writeCp936(sink); });
}

qsizetype TextSnapshot::chunkOf(qsizetype line) const {
  return lines_->chunkOfLine(std::clamp<qsizetype>(line, 0, lineCount() - 1));
}

void TextSnapshot::chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const {
  Guarded([&] {
    lines_->chunkLineSizes(chunk, sizes);
    return 0;
  });
}

}  // namespace kv
