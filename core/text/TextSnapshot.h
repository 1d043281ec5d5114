#pragma once
// The text of a store as it was at one moment, for work on another thread (saving, copying) or
// for a builder that goes on from it. A snapshot shares the store's chunks and its line index
// and changes neither: the store copies a chunk before it edits one a snapshot shares, so the
// window stays editable while a snapshot lives. Taking one costs a pointer a chunk; copying one
// costs nothing. Every call is const and reads only, so any thread may read a snapshot while the
// store's thread edits, paints and takes further snapshots.
//
// Running out of memory throws EOutOfMemory, as the store does.
//
// Let go of a snapshot read on a worker on the store's thread, once the worker has ended (joined
// or reported its end by a queued signal): the store decides to edit a chunk in place by
// counting who shares it, and that count alone does not order the worker's reads before the
// edit.
#include <QString>

#include <memory>
#include <vector>

#include "core/TextEncoding.h"
#include "core/text/ChunkLines.h"
#include "core/text/TextEdit.h"

namespace kv {

class TextStore;
class TextStoreBuilder;

class TextSnapshot {
 public:
  // One empty line.
  TextSnapshot();

  qsizetype lineCount() const { return lines_->lineCount(); }
  QString line(qsizetype index) const;
  qsizetype lineLength(qsizetype index) const;
  QString text() const;
  // The text between two places, with "\n" between lines.
  QString text(TextCursor from, TextCursor to) const;
  TextCursor end() const;

  // The text as code page 936 with CR LF between lines, a chunk at a time; characters the code
  // page cannot hold become '?', and the count of them is returned.
  using Sink = text_detail::ChunkLines::Sink;
  qsizetype writeCp936(const Sink& sink) const;
  // One chunk's lines in the encoding (no mark), appended to out, with CR LF between them and
  // after the last unless it is the text's last line; bytes read from a file in that encoding
  // go back as they were. Returns the characters code page 936 could not hold.
  qsizetype appendChunk(qsizetype chunk, TextEncoding encoding, QByteArray& out) const;
  // The chunks appendChunk copies as they are, without encoding anything.
  qsizetype chunksHeldIn(TextEncoding encoding) const;

  qsizetype chunkCount() const { return qsizetype(lines_->chunks.size()); }
  qsizetype chunkOf(qsizetype line) const;
  text_detail::ChunkInfo chunkInfo(qsizetype chunk) const { return lines_->chunkInfo(chunk); }
  void chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const;

 private:
  friend class TextStore;
  friend class TextStoreBuilder;
  explicit TextSnapshot(std::shared_ptr<const text_detail::ChunkLines> lines) : lines_(std::move(lines)) {}

  std::shared_ptr<const text_detail::ChunkLines> lines_;
};

}  // namespace kv
