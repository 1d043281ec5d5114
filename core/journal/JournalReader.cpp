/*
 * Rebuilds a window's state from the bytes of its journal, and writes such a state back as a fresh
 * journal. ReadJournal walks the framed records, checks each one and lets Apply change the state,
 * while units between UnitBegin and Commit take effect whole or not at all. A torn end still gives
 * a usable state, whereas a whole record that makes no sense leaves the result Corrupt.
 * ReplayEdits then carries the edits into a text store, and CompactedJournal joins reading and
 * encoding to shrink a log that was read to its last byte.
 */
#include "core/journal/JournalReader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/text/TextStore.h"

namespace kv::journal {
namespace {

// Reads the fields of one payload; every read past its end fails the payload.
class Fields {
 public:
  // Keeps a pointer into the journal's bytes without copying them, so they must outlive this
  // object. at_ stays between 0 and size_, which is why the reads compare against size_ - at_ and
  // cannot overflow.
  Fields(const char* data, qsizetype size) : data_(data), size_(size) {}
  std::optional<qint64> i64() {
    if (size_ - at_ < 8) return std::nullopt;
    const qint64 value = qFromLittleEndian<qint64>(data_ + at_);
    at_ += 8;
    return value;
  }
  std::optional<quint8> u8() {
    if (size_ - at_ < 1) return std::nullopt;
    return quint8(data_[at_++]);
  }
  std::optional<QByteArray> bytes(qsizetype count) {
    if (size_ - at_ < count) return std::nullopt;
    QByteArray out(data_ + at_, count);
    at_ += count;
    return out;
  }
  // The rest as UTF-16LE.
  std::optional<QString> text() {
    // Text has no length of its own and takes what is left, so it must be the last field read. An
    // odd number of bytes fails, and none at all gives an empty string.
    const qsizetype rest = size_ - at_;
    if (rest % 2 != 0) return std::nullopt;
    QString out(rest / 2, Qt::Uninitialized);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
      std::memcpy(out.data(), data_ + at_, size_t(rest));
    } else {
      for (qsizetype i = 0; i < rest / 2; ++i) out[i] = QChar(qFromLittleEndian<quint16>(data_ + at_ + 2 * i));
    }
    at_ = size_;
    return out;
  }
  bool done() const { return at_ == size_; }
  qsizetype left() const { return size_ - at_; }

 private:
  const char* data_;
  qsizetype size_;
  qsizetype at_ = 0;
};

// Shared by the File, Digest and BaseCopy records: size, time, a digest preceded by its length in
// one byte, then the path to the end of the payload. An empty digest is accepted here, an empty
// path is not.
std::optional<FileIdentity> ParseFile(Fields& f) {
  FileIdentity file;
  const auto size = f.i64();
  const auto mtime = f.i64();
  const auto digestSize = f.u8();
  if (!size || !mtime || !digestSize) return std::nullopt;
  const auto digest = f.bytes(*digestSize);
  if (!digest) return std::nullopt;
  const auto path = f.text();
  if (!path || path->isEmpty()) return std::nullopt;
  file.size = *size;
  file.mtimeNs = *mtime;
  file.digest = *digest;
  file.path = *path;
  return file;
}

std::optional<Position> ParsePosition(Fields& f) {
  const auto line = f.i64();
  const auto column = f.i64();
  if (!line || !column || *line < 0 || *column < 0) return std::nullopt;
  return Position{*line, *column};
}

// Applies one record; false when the record, though whole, makes no sense.
bool Apply(JournalState& state, bool& hasBase, RecordType type, Fields f) {
  // Each case parses into locals and touches the state only when its checks have passed, so a
  // refused record changes nothing.
  switch (type) {
    case RecordType::Snapshot: {
      const auto text = f.text();
      if (!text) return false;
      // A new base makes the file, its copy and the earlier edits meaningless, so they go.
      // Caption, file name, encoding and flags belong to the window and stay.
      state.base = JournalState::Base::Snapshot;
      state.snapshot = *text;
      state.file = {};
      state.baseCopy = {};
      state.edits.clear();
      hasBase = true;
      return true;
    }
    case RecordType::File: {
      const auto file = ParseFile(f);
      if (!file) return false;
      state.base = JournalState::Base::File;
      state.snapshot.clear();
      state.file = *file;
      state.baseCopy = {};
      state.edits.clear();
      hasBase = true;
      return true;
    }
    case RecordType::Digest: {
      const auto file = ParseFile(f);
      if (!file) return false;
      // A digest computed after the file was named; one of a file named since is stale.
      if (state.base == JournalState::Base::File && state.file.path == file->path && state.file.size == file->size &&
          state.file.mtimeNs == file->mtimeNs)
        state.file.digest = file->digest;
      // A stale digest is skipped but is still a valid record; false here would make the whole
      // journal Corrupt.
      return true;
    }
    case RecordType::BaseCopy: {
      const auto copy = ParseFile(f);
      // A copy must carry a digest, although ParseFile allows none.
      if (!copy || copy->digest.isEmpty()) return false;
      if (state.base == JournalState::Base::File && state.file.path == copy->path && state.file.size == copy->size &&
          state.file.mtimeNs == copy->mtimeNs)
        state.baseCopy = *copy;
      return true;
    }
    case RecordType::WindowId: {
      const qsizetype size = f.left();
      if (size < 1 || size > 64) return false;
      // The size was checked against what is left, so bytes cannot fail here.
      state.windowId = *f.bytes(size);
      return true;
    }
    case RecordType::KnownFile: {
      const auto device = f.i64();
      const auto inode = f.i64();
      const auto size = f.i64();
      const auto mtime = f.i64();
      const auto ctime = f.i64();
      const auto folderDevice = f.i64();
      const auto folderInode = f.i64();
      const auto digestSize = f.u8();
      if (!device || !inode || !size || !mtime || !ctime || !folderDevice || !folderInode || !digestSize) return false;
      const auto digest = f.bytes(*digestSize);
      const auto path = f.text();
      if (!digest || !path) return false;
      // The device and inode numbers are read as signed values; the casts bring back the same 64
      // bits as unsigned.
      state.known = {*path,         quint64(*device),       quint64(*inode),       *size, *mtime,
                     *ctime,        quint64(*folderDevice), quint64(*folderInode), *digest};
      return true;
    }
    case RecordType::Edit: {
      if (!hasBase) return false;
      const auto from = ParsePosition(f);
      const auto to = ParsePosition(f);
      const auto text = f.text();
      if (!from || !to || !text) return false;
      // Equal positions are allowed and make a plain insertion; from 3:5 to 3:2 is refused.
      if (to->line < from->line || (to->line == from->line && to->column < from->column)) return false;
      state.edits.push_back({*from, *to, *text});
      return true;
    }
    case RecordType::Typed: {
      const auto text = f.text();
      if (!hasBase || state.edits.empty() || !text) return false;
      // Typed text extends the latest edit instead of adding one: an edit inserting "a" followed
      // by Typed "b" replays as a single "ab". A new base empties the edits, so Typed directly
      // after one is refused.
      state.edits.back().text += *text;
      return true;
    }
    case RecordType::Caption:
    case RecordType::FileName: {
      const auto text = f.text();
      if (!text) return false;
      (type == RecordType::Caption ? state.caption : state.fileName) = *text;
      return true;
    }
    case RecordType::Encoding: {
      const auto encoding = f.u8();
      if (!encoding || *encoding > quint8(TextEncoding::Utf8WithBom) || !f.done()) return false;
      state.encoding = TextEncoding(*encoding);
      return true;
    }
    case RecordType::Modified:
    case RecordType::Closed: {
      const auto flag = f.u8();
      if (!flag || *flag > 1 || !f.done()) return false;
      (type == RecordType::Modified ? state.modified : state.closed) = *flag == 1;
      return true;
    }
    case RecordType::UnitBegin:
    case RecordType::Commit:
      return false;  // the marks are read where units are told apart, never applied
  }
  return false;
}

// A whole record whose check fits starts at `at`.
bool RecordAt(const QByteArray& bytes, qsizetype at) {
  // A frame is four bytes of payload length, one of type, the payload, and four of CRC. The CRC
  // covers type and payload but not the length, so the length is held against the bytes at hand
  // before it is used.
  if (bytes.size() - at < kFrameSize) return false;
  const char* data = bytes.constData() + at;
  const quint32 payload = qFromLittleEndian<quint32>(data);
  const quint8 type = quint8(data[4]);
  if (type < quint8(RecordType::Snapshot) || type > quint8(RecordType::Typed)) return false;
  if (payload > kMaxPayload || qsizetype(payload) > bytes.size() - at - kFrameSize) return false;
  return Crc32(data + 4, qsizetype(payload) + 1) == qFromLittleEndian<quint32>(data + 5 + payload);
}

// Whether what follows the whole records from `at` on is more than the torn end of a write: a
// record that claims no more than the file holds yet does not check, or a good record later on
// (looked for in the first MiB after the damage).
bool DamagedFrom(const QByteArray& bytes, qsizetype at) {
  const qsizetype rest = bytes.size() - at;
  if (rest < kFrameSize) return false;
  // A tail of nothing but zeros counts as a torn end, not as damage.
  if (std::all_of(bytes.cbegin() + at, bytes.cend(), [](char c) { return c == 0; })) return false;
  const quint32 payload = qFromLittleEndian<quint32>(bytes.constData() + at);
  // The reader stopped at this place, so a record whose length fits here must have failed its CRC.
  if (payload <= kMaxPayload && qsizetype(payload) <= rest - kFrameSize) return true;
  const qsizetype last = std::min(bytes.size(), at + (qsizetype(1) << 20));
  // The length at the damage gives no way to the next record, so each following byte is tried as a
  // start.
  for (qsizetype from = at + 1; from < last; ++from)
    if (RecordAt(bytes, from)) return true;
  return false;
}

}  // namespace

JournalRead ReadJournal(const QByteArray& bytes) {
  JournalRead read;
  if (bytes.size() < kMagicSize || std::memcmp(bytes.constData(), kMagic, kMagicSize) != 0) return read;
  // Holds for every return from here on until a base has been found and the loop has ended without
  // a refusal.
  read.status = JournalRead::Status::Corrupt;
  bool hasBase = false;
  // Inside a unit: the state before it, which stands until its Commit.
  std::optional<JournalState> beforeUnit;
  bool hadBase = false;
  const char* data = bytes.constData();
  qsizetype at = kMagicSize;
  while (bytes.size() - at >= kFrameSize) {
    const quint32 payload = qFromLittleEndian<quint32>(data + at);
    // Breaking off keeps the records read so far and can still end in Ok; the returns inside the
    // loop leave the status Corrupt.
    if (payload > kMaxPayload || qsizetype(payload) > bytes.size() - at - kFrameSize) break;
    const char* typed = data + at + 4;
    const quint32 crc = qFromLittleEndian<quint32>(typed + 1 + payload);
    if (Crc32(typed, qsizetype(payload) + 1) != crc) break;
    const auto type = RecordType(quint8(typed[0]));
    if (type == RecordType::UnitBegin || type == RecordType::Commit) {
      // A unit is never committed outside one. One begun inside another abandons that one
      // (the writer marks so where it had to stop).
      if (payload != 0 || (type == RecordType::Commit && !beforeUnit)) return read;
      if (type == RecordType::Commit) {
        beforeUnit.reset();
      } else if (beforeUnit) {
        // Back to the state before the abandoned unit. beforeUnit stays set, since the same state
        // now serves the unit that begins here.
        read.state = *beforeUnit;
        hasBase = hadBase;
      } else {
        beforeUnit = read.state;
        hadBase = hasBase;
      }
    } else if (!Apply(read.state, hasBase, type, Fields(typed + 1, payload))) {
      // A whole record of a type this reader does not know, or of one whose fields do not fit,
      // was written by something else.
      return read;
    }
    at += kFrameSize + payload;
    // Moves only outside a unit, so a Commit takes in its whole unit at once. If committed records
    // end at byte 200 and an open unit runs to 300, wholeBytes stays 200 and 100 bytes are
    // dropped.
    if (!beforeUnit) read.wholeBytes = at;
  }
  if (beforeUnit) {  // a unit without its Commit: none of it
    read.state = std::move(*beforeUnit);
    hasBase = hadBase;
  }
  if (!hasBase) return read;
  read.status = JournalRead::Status::Ok;
  read.droppedBytes = bytes.size() - read.wholeBytes;
  // Looks from where reading stopped, not from wholeBytes: the good records of an uncommitted unit
  // would otherwise pass for damage.
  read.damaged = DamagedFrom(bytes, at);
  return read;
}

// Each edit's positions refer to the text as the edits before it left it, so the order matters. A
// position that clamp would move does not exist in that text and ends the replay; the store then
// keeps the edits already made, and its undo is not cleared.
bool ReplayEdits(TextStore& store, const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) {
    const TextCursor from{edit.from.line, edit.from.column};
    const TextCursor to{edit.to.line, edit.to.column};
    if (store.clamp(from) != from || store.clamp(to) != to) return false;
    store.replace(from, to, edit.text);
  }
  store.clearUndo();
  return true;
}

QByteArray EncodeJournal(const JournalState& state) {
  // The base goes first because Apply refuses an edit without one and drops earlier edits when a
  // base arrives. The copy follows its File record, which it has to match.
  QByteArray out = Magic();
  if (state.base == JournalState::Base::File) {
    out += FileRecord(state.file);
    if (state.baseCopy.size >= 0) out += FileRecord(state.baseCopy, RecordType::BaseCopy);
  } else {
    out += SnapshotRecords(state.snapshot);
  }
  for (const Edit& edit : state.edits) out += EditRecords(edit);
  out += TextRecord(RecordType::Caption, state.caption);
  out += TextRecord(RecordType::FileName, state.fileName);
  if (state.encoding != TextEncoding::Cp936) out += EncodingRecord(state.encoding);
  if (state.known.size >= 0) out += KnownFileRecord(state.known);
  if (!state.windowId.isEmpty()) out += WindowIdRecord(state.windowId);
  // Written whether set or not, while Closed appears only when true. The records skipped above
  // leave the reader at the initial values of JournalState.
  out += FlagRecord(RecordType::Modified, state.modified);
  if (state.closed) out += FlagRecord(RecordType::Closed, true);
  return out;
}

QByteArray CompactedJournal(const QByteArray& log) {
  const JournalRead read = ReadJournal(log);
  // An empty result means the log must not be replaced: it was unreadable, or bytes at its end, an
  // uncommitted unit included, would be lost by rewriting it.
  if (read.status != JournalRead::Status::Ok || read.droppedBytes != 0) return {};
  return EncodeJournal(read.state);
}

}  // namespace kv::journal
