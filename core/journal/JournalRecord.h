#pragma once
// The journal of a record window is a file of records, each framed so that a reader can tell a
// whole record from a torn or foreign one:
//
//   file   = magic (8 bytes) record*
//   record = payload length (u32 LE) · type (u8) · payload · CRC-32 of type and payload (u32 LE)
//
// A journal starts with a base (a snapshot of the text, or the identity of the file the window
// shows unchanged, and a copy of that file kept beside the journal) and goes on with the edits
// since, each as the range it replaced and the text put there (typing that goes on where the last
// edit ended as its text alone), plus the window's caption, file
// name, the encoding its file is written back in, the file as the window knows it, modified
// flag and whether it was closed.
// A later base replaces everything before it. A change written in several records is one unit,
// between a UnitBegin and a Commit record.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "core/TextEncoding.h"

namespace kv::journal {

inline constexpr char kMagic[8] = {'K', 'V', 'J', 'O', 'U', 'R', 'N', '1'};
inline constexpr qsizetype kMagicSize = 8;
inline constexpr qsizetype kFrameSize = 4 + 1 + 4;
// No record is larger; a longer text goes into several (SnapshotRecords, EditRecords).
inline constexpr quint32 kMaxPayload = 0x7fff0000u;
inline constexpr qsizetype kMaxRecordUnits = qsizetype(kMaxPayload / 2) - 64;

enum class RecordType : quint8 {
  Snapshot = 1,  // payload: the text, UTF-16LE
  File = 2,      // payload: size (i64), mtime ns (i64), digest length (u8), digest, path UTF-16LE
  Edit = 3,      // payload: from line, from column, to line, to column (i64 each), text UTF-16LE
  Caption = 4,   // payload: UTF-16LE
  FileName = 5,  // payload: UTF-16LE
  Modified = 6,  // payload: u8 0/1
  Closed = 7,    // payload: u8 0/1
  Digest = 8,    // payload as File: the digest of the file the last File record names
  Encoding = 9,  // payload: u8, what the window's file is written back in (kv::TextEncoding)
  // payload: device, inode (u64 each), size, mtime ns (i64 each), path UTF-16LE: the window's
  // file as the window last read or wrote it, to see another program's changes before a save
  KnownFile = 10,
  // payload as File: a copy of the file the last File record names was kept beside the journal
  // (its name and ".base"); the digest is the copy's
  BaseCopy = 11,
  // no payload: the records from here to the next Commit are one change the window made at once
  // (an edit or a snapshot written in pieces); without its Commit none of it counts
  UnitBegin = 12,
  Commit = 13,
  // payload: 1 to 64 bytes naming the window for good, so that two journals of one window (a
  // copied folder) are told for what they are
  WindowId = 14,
  // payload: UTF-16LE, typed on where the last edit's text ended: that edit's text goes on with it
  Typed = 15,
};

// A file as the journal names it: the window's text is this file's content read as the window
// reads it.
struct FileIdentity {
  QString path;
  qint64 size = -1;
  qint64 mtimeNs = 0;
  QByteArray digest;  // empty until it has been computed
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The window's file as the window knows it (kv::FileIdentity): size -1 when it knows none.
struct KnownFile {
  QString path;
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = -1;
  qint64 mtimeNs = 0;
  qint64 ctimeNs = 0;
  quint64 folderDevice = 0;
  quint64 folderInode = 0;
  QByteArray digest;  // empty where the times tell a change
  friend bool operator==(const KnownFile&, const KnownFile&) = default;
};

struct Position {
  qint64 line = 0;
  qint64 column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// The text from `from` to `to` (in the text before the edit) became `text`.
struct Edit {
  Position from;
  Position to;
  QString text;
  friend bool operator==(const Edit&, const Edit&) = default;
};

quint32 Crc32(const char* data, qsizetype size, quint32 crc = 0);

// One framed record.
QByteArray SnapshotRecord(const QString& text);
QByteArray FileRecord(const FileIdentity& file, RecordType type = RecordType::File);
QByteArray EditRecord(const Edit& edit);
QByteArray TextRecord(RecordType type, const QString& text);
QByteArray FlagRecord(RecordType type, bool on);
QByteArray EncodingRecord(TextEncoding encoding);
QByteArray KnownFileRecord(const KnownFile& file);
QByteArray MarkRecord(RecordType type);  // UnitBegin, Commit
QByteArray WindowIdRecord(const QByteArray& id);
// A snapshot or an edit of a text of any length: one record, or for a text longer than
// maxUnits a unit of the first piece and insertions of the rest, each where the one before
// ended.
QByteArray SnapshotRecords(const QString& text, qsizetype maxUnits = kMaxRecordUnits);
// `inUnit`: the caller has begun a unit of its own, so the pieces are not marked again.
QByteArray EditRecords(const Edit& edit, qsizetype maxUnits = kMaxRecordUnits, bool inUnit = false);

QByteArray Magic();

}  // namespace kv::journal
