/*
 * Cuts incoming text at each "\n" and gathers the lines in one open chunk, which joins the closed
 * ones at a line break once it has enough lines or units. Pieces may stop in the middle of a line;
 * finish must come last to end it.
 */
#include "core/text/ChunkWriter.h"

#include <algorithm>

namespace kv::text_detail {

ChunkWriter::ChunkWriter(qsizetype maxLines, qsizetype expectedUnits)
    : maxLines_(std::max<qsizetype>(1, maxLines)), lastSize_(expectedUnits) {}

void ChunkWriter::append(QStringView text) {
  for (;;) {
    if (!open_) {
      open_ = std::make_shared<Chunk>();
      open_->reserve(lastSize_ + lastSize_ / 16 + 16, std::min(maxLines_, kLines * 8));
    }
    const qsizetype lineBreak = text.indexOf(u'\n');
    open_->appendText(lineBreak < 0 ? text : text.first(lineBreak));
    if (lineBreak < 0) return;
    endLine();
    text = text.sliced(lineBreak + 1);
  }
}

void ChunkWriter::endLine() {
  open_->endLine();
  if (open_->lineCount() >= maxLines_ || open_->bufferSize() >= kUnits) close();
}

void ChunkWriter::close() {
  open_->trim();
  lastSize_ = open_->bufferSize();
  closed_.push_back(std::move(open_));
  open_.reset();
}

void ChunkWriter::finish() {
  // Text whose last break closed a chunk still has an empty last line, which gets a chunk here.
  if (!open_) open_ = std::make_shared<Chunk>();
  open_->endLine();
  close();
}

std::vector<std::shared_ptr<Chunk>> ChunkWriter::takeClosed() {
  std::vector<std::shared_ptr<Chunk>> taken;
  taken.swap(closed_);
  return taken;
}

}  // namespace kv::text_detail
