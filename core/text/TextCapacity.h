#pragma once
// What a text costs in a store, and whether the memory for it is there: the one rule for every
// memo, whatever fills it (a file being read, a generation, a large edit). A figure is checked
// before the work starts, and the memory is measured again during it before each further
// stretch of growth, because other programs (and this one) use memory meanwhile. What is
// granted leaves room for saving the text afterwards.
//
// The costs were measured with mallinfo2 over stores of a million lines (bench/micro_bench.cpp,
// "store bytes": 4.8 to 6.6 bytes a line beyond its characters, for lines of 7 to 37): a unit is
// a byte when the chunk is ASCII or code page 936 bytes and two bytes when it is UTF-16, plus
// the slack a chunk's buffer keeps; every line adds its start in the chunk, every chunk its
// object, its control block and the view's figures for it.
#include <QtGlobal>

#include <algorithm>

namespace kv {

inline constexpr qint64 kStoreBytesPerLine = 4;
inline constexpr qint64 kStoreBytesPerChunk = 512;
// Lines a chunk of generated or edited text holds (text_detail::ChunkWriter::kLines).
inline constexpr qint64 kStoreLinesPerChunk = 512;
// What saving needs beyond the store while it streams the text chunk by chunk: one chunk's text
// and its bytes, the file's buffers.
inline constexpr qint64 kSaveBytes = qint64(8) << 20;

// A store of this many lines (their line breaks) and units (without them); ascii: every unit
// below 0x80.
qint64 StoreBytes(qint64 lines, qint64 units, bool ascii);
// What a file of this many bytes and about this many lines costs once read: its bytes in chunks
// with their spare room, its lines' starts, the chunks' objects. How many lines there are is
// known only once it is read (StoreGrowth checks them as they come); a guess from the file's
// start lets a file that cannot fit be refused before reading it.
qint64 FileStoreBytes(qint64 bytes, qint64 lines);
// Whether a store of this cost can be made now and saved afterwards.
bool CanHoldStore(qint64 storeBytes);
// The largest store cost CanHoldStore grants now.
qint64 GrantableStoreBytes();

// Watches a store that grows, asking for memory a stretch at a time.
class StoreGrowth {
 public:
  // Memory asked for at once; the memory is measured again when a stretch has been used.
  static constexpr qint64 kStretch = qint64(16) << 20;
  // Whether the store can grow by bytes more.
  bool grow(qint64 bytes);
  // So many bytes were found there already.
  void granted(qint64 bytes) { allowed_ = std::max(allowed_, bytes); }

 private:
  qint64 allowed_ = 0;
};

}  // namespace kv
