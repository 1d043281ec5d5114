/*
 * Answers a reader's questions from the one ChunkLines it shares, which stays const once wrapped,
 * so no call here leaves anything behind in the snapshot itself. What may allocate, such as
 * decoding a line or encoding a chunk, runs inside Guarded and comes out as EOutOfMemory. A save
 * asks chunksHeldIn first, then calls appendChunk for one chunk after another.
 */
#include "core/text/TextSnapshot.h"

#include <algorithm>

#include "core/text/OutOfMemory.h"

namespace kv {

namespace {

std::shared_ptr<const text_detail::ChunkLines> EmptyLines() {
  // The line starts are finished while the object can still be changed; the snapshot then holds it
  // as const.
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

qsizetype TextSnapshot::appendChunk(qsizetype chunk, TextEncoding encoding, QByteArray& out) const {
  return Guarded([&]() -> qsizetype {
    const text_detail::Chunk& lines = *lines_->chunks[size_t(chunk)];
    // A chunk stores no break after its last line, so it is added here when another chunk follows:
    // of three chunks, 0 and 1 end in CR LF and 2 does not.
    const bool breakAfter = chunk + 1 < chunkCount();
    if (encoding == TextEncoding::Cp936) return lines.appendCp936(out, breakAfter);
    lines.appendUtf8(out, breakAfter);
    return 0;
  });
}

qsizetype TextSnapshot::chunksHeldIn(TextEncoding encoding) const {
  const bool cp936 = encoding == TextEncoding::Cp936;
  // WriteEncoded takes this from the chunk count: 100 chunks with 40 held leave 60 to encode,
  // below its 64, so one thread does it.
  return std::count_if(lines_->chunks.begin(), lines_->chunks.end(),
                       [&](const auto& chunk) { return chunk->holdsBytesOf(cp936); });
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
