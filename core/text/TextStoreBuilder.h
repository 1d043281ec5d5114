#pragma once
// A text store's chunks made as the text comes: code page 936 bytes from a file (on any thread),
// or lines of text from a generator. The store takes what is ready on its own thread
// (TextStore::takeFrom), so that the first lines show before the last are made. Before each
// chunk the builder asks whether the memory for it, and for saving afterwards, is still there
// (kv::StoreGrowth); when it is not, it stops as if an allocation had failed.
#include <QByteArray>
#include <QMutex>
#include <QStringView>

#include <memory>
#include <vector>

#include "core/text/ChunkWriter.h"
#include "core/text/TextCapacity.h"

namespace kv {

class TextStore;
class TextSnapshot;

class TextStoreBuilder {
 public:
  TextStoreBuilder();
  // The text of start comes first, and what is fed as text continues its last line; the store
  // start was taken from keeps its own text (the two share their chunks).
  explicit TextStoreBuilder(const TextSnapshot& start);
  // A builder for a stretch of a file's bytes, to be joined to the builder of the bytes before
  // it (join): the memory its chunks take is asked for by the builder that joins them.
  struct Range {};
  explicit TextStoreBuilder(Range);
  ~TextStoreBuilder();
  // Code page 936 bytes; a NUL is a character like any other. False once memory ran out; later
  // bytes are ignored.
  bool feed(const char* data, qsizetype size);
  bool feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
  // The bytes fed from now on are UTF-8 instead of code page 936 (each line's bytes decode on
  // their own in both, and ASCII is the same in both). Called before the first byte from 0x80 on.
  void decodeAsUtf8() { utf8_ = true; }
  // The bytes fed from now on are of a file that is no text (it holds NUL bytes): a lone CR or
  // lone LF is a byte of its line, held as its escape, so that the file is written back as it
  // was; only CR LF ends a line.
  void keepBreakBytes() { keepBreakBytes_ = true; }
  // A lone CR or lone LF has ended a line (what keepBreakBytes would have kept), or the last
  // byte fed was a CR that may turn out to be one.
  bool madeLoneBreak() const { return madeLoneBreak_ || pendingCr_; }
  // Text with "\n" between lines, not mixed with bytes in one build. False once memory ran out.
  bool feedText(QStringView text);
  // The memory for a store of so many bytes (kv::StoreBytes) was found there before the build
  // began: it grows that far without asking again, so that the same text gets the same answer.
  void granted(qint64 bytes) { growth_.granted(bytes); }
  void finish();
  bool finished() const;
  // The bytes fed so far end at a line end (just after its line break), and range, not finished,
  // was fed the bytes that follow them, from that line end on and in the same rules (encoding,
  // break bytes): its lines come next, its chunks taking this builder's encoding, and what range
  // was fed last goes on as this builder's open line; a range fed nothing changes nothing. False
  // once memory ran out.
  bool join(TextStoreBuilder& range);
  // The bytes fed so far end just after a line break, with nothing waiting.
  bool atLineEnd() const { return partial_.isEmpty() && !pendingCr_; }

 private:
  friend class TextStore;
  void closeChunk();
  void endPartialLine();
  void addLine(const char* data, qsizetype size);
  void startChunk();
  void startNonAscii();
  void publishText();
  void fail();

  mutable QMutex mutex_;
  std::vector<std::shared_ptr<text_detail::Chunk>> ready_;
  bool finished_ = false;
  bool failed_ = false;
  bool delivered_ = false;  // a store took the last chunks
  // The feeding side only.
  StoreGrowth growth_;
  std::shared_ptr<text_detail::Chunk> open_;
  text_detail::ChunkWriter text_;
  bool fedText_ = false;
  QByteArray partial_;  // the line begun and not ended yet
  bool pendingCr_ = false;  // the last byte fed was a CR
  bool partialHigh_ = false;
  bool utf8_ = false;
  bool keepBreakBytes_ = false;
  bool madeLoneBreak_ = false;
  bool range_ = false;
};

}  // namespace kv
