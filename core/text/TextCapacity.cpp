#include "core/text/TextCapacity.h"

#include <algorithm>

#include "core/MemoryBudget.h"

namespace kv {

namespace {
// The bytes a chunk read from a file holds (TextStore::kChunkBytes).
constexpr qint64 kFileChunkBytes = qint64(32) << 10;
}  // namespace

qint64 StoreBytes(qint64 lines, qint64 units, bool ascii) {
  const qint64 chunks = lines / kStoreLinesPerChunk + 1;
  const qint64 buffers = ascii ? units : 2 * units;
  // A closed chunk keeps up to an eighth of its buffer spare (text_detail::Chunk::trim).
  return buffers + buffers / 16 + lines * kStoreBytesPerLine + chunks * kStoreBytesPerChunk;
}

qint64 FileStoreBytes(qint64 bytes, qint64 lines) {
  return bytes + bytes / 16 + lines * kStoreBytesPerLine + (bytes / kFileChunkBytes + 1) * kStoreBytesPerChunk;
}

bool CanHoldStore(qint64 storeBytes) { return storeBytes >= 0 && CanAllocate(storeBytes + kSaveBytes); }

qint64 GrantableStoreBytes() { return std::max<qint64>(0, GrantableBytes() - kSaveBytes); }

bool StoreGrowth::grow(qint64 bytes) {
  if (bytes <= allowed_) {
    allowed_ -= bytes;
    return true;
  }
  const qint64 ask = std::max(bytes, kStretch);
  if (!CanHoldStore(ask)) return false;
  allowed_ = ask - bytes;
  return true;
}

}  // namespace kv
