// The journal reader on any bytes: it never crashes; a journal it accepts ends where its last
// whole record ends, reads the same (and undamaged) cut there, rewritten as its state alone it
// reads as the same state, and its edits replay onto its snapshot or are refused, never half
// applied in a crash.
#include <cstdint>

#include "FuzzCheck.h"
#include "core/journal/JournalReader.h"
#include "core/text/TextStore.h"

using kvfuzz::Require;
using namespace kv::journal;

namespace {
bool Same(const JournalState& a, const JournalState& b) {
  return a.base == b.base && a.snapshot == b.snapshot && a.file == b.file && a.edits == b.edits &&
         a.caption == b.caption && a.fileName == b.fileName && a.encoding == b.encoding && a.known == b.known &&
         a.baseCopy == b.baseCopy && a.windowId == b.windowId && a.modified == b.modified && a.closed == b.closed;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const JournalRead read = ReadJournal(bytes);
  if (read.status != JournalRead::Status::Ok) return 0;
  Require(read.wholeBytes + read.droppedBytes == bytes.size(), "whole and dropped make the file");
  Require(read.wholeBytes >= kMagicSize + kFrameSize, "a base record at least");

  const JournalRead cut = ReadJournal(bytes.left(read.wholeBytes));
  Require(cut.status == JournalRead::Status::Ok && cut.droppedBytes == 0, "cut at its end");
  Require(!cut.damaged, "nothing after its end, so no damage");
  Require(!read.damaged || read.droppedBytes >= kFrameSize, "damage is at least a frame");
  Require(Same(cut.state, read.state), "the same state cut at its end");

  const JournalRead again = ReadJournal(EncodeJournal(read.state));
  Require(again.status == JournalRead::Status::Ok && again.droppedBytes == 0, "rewritten reads");
  Require(Same(again.state, read.state), "rewritten as the same state");

  if (read.state.base == JournalState::Base::Snapshot) {
    kv::TextStore store = kv::TextStore::fromText(read.state.snapshot);
    ReplayEdits(store, read.state.edits);
    Require(store.lineCount() >= 1, "a store after replay");
  }
  return 0;
}
