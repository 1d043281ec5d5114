/*
 * Turns snapshots, edits, file identities and flags into the framed, checksummed bytes of a
 * journal, and supplies the CRC over them. Each record builder gets a buffer with the frame's head
 * left open from Started, appends its payload and hands it to Framed, which fills in the head and
 * adds the check. The results are plain byte arrays, so a journal grows by concatenation. Texts
 * longer than a record may hold are cut into one leading piece and insertions that follow it, held
 * together by unit marks.
 */
#include "core/journal/JournalRecord.h"

#include <QtEndian>

#include <array>
#include <utility>

namespace kv::journal {
namespace {

// Eight tables, so that the check takes eight bytes a step (journals of hundreds of MiB are
// checked whole at every restore): table k gives a byte's remainder k bytes further on.
using CrcTables = std::array<std::array<quint32, 256>, 8>;

CrcTables MakeCrcTables() {
  CrcTables tables{};
  // Table 0 holds the remainder of each single byte, worked out bit by bit with the reflected
  // CRC-32 polynomial, lowest bit first.
  for (quint32 n = 0; n < 256; ++n) {
    quint32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  // Each further table pushes the remainder of the one before through one more zero byte, so table
  // k - 1 must be complete for n before table k is filled.
  for (quint32 n = 0; n < 256; ++n)
    for (size_t k = 1; k < 8; ++k) tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  return tables;
}

void PutU32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

void PutI64(QByteArray& out, qint64 value) {
  char bytes[8];
  qToLittleEndian(value, bytes);
  out.append(bytes, 8);
}

void PutText(QByteArray& out, const QString& text) {
  // On a little-endian machine the string's memory already has the journal's byte order and is
  // copied whole.
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  } else {
    for (QChar c : text) {
      char bytes[2];
      qToLittleEndian(c.unicode(), bytes);
      out.append(bytes, 2);
    }
  }
}

// Frames a payload that was built after kFrameSize - 4 reserved bytes.
QByteArray Framed(QByteArray record, RecordType type) {
  // The five bytes in front are the length (4) and the type (1). For a flag record the buffer is 6
  // bytes here, so the payload is 1, the CRC covers 2 bytes from offset 4, and the finished record
  // has 10.
  const qsizetype payload = record.size() - 5;
  qToLittleEndian(quint32(payload), record.data());
  record[4] = char(type);
  // The type must be in place before this, as the check covers it; the length field is not
  // covered.
  PutU32(record, Crc32(record.constData() + 4, payload + 1));
  return record;
}

QByteArray Started(qsizetype payloadSize) {
  QByteArray record;
  // Room for the CRC is reserved too, so Framed appends it without another allocation when
  // payloadSize is right.
  record.reserve(kFrameSize + payloadSize);
  record.resize(5);
  return record;
}

// Where a text inserted at `at` ends.
Position EndOf(Position at, QStringView text) {
  const qsizetype lastBreak = text.lastIndexOf(u'\n');
  if (lastBreak < 0) return {at.line, at.column + text.size()};
  return {at.line + text.count(u'\n'), text.size() - lastBreak - 1};
}

// The rest of a text from `from` on, inserted piece by piece at `at`.
QByteArray Insertions(Position at, const QString& text, qsizetype from, qsizetype maxUnits) {
  QByteArray records;
  // maxUnits must be positive, or the loop would not advance.
  for (; from < text.size(); from += maxUnits) {
    const QString piece = text.mid(from, maxUnits);
    records += EditRecord({at, at, piece});
    at = EndOf(at, piece);
  }
  return records;
}

}  // namespace

quint32 Crc32(const char* data, qsizetype size, quint32 crc) {
  static const CrcTables t = MakeCrcTables();
  const auto* p = reinterpret_cast<const uchar*>(data);
  // Inverting on the way in and out lets an earlier result be passed as crc to go on with the next
  // stretch of data.
  crc = ~crc;
  for (; size >= 8; size -= 8, p += 8) {
    // The running remainder is folded into the first four bytes. The first byte has seven more
    // behind it in this step and so takes table 7, the eighth takes table 0.
    const quint32 low = crc ^ qFromLittleEndian<quint32>(p);
    const quint32 high = qFromLittleEndian<quint32>(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

QByteArray Magic() { return QByteArray(kMagic, kMagicSize); }

QByteArray SnapshotRecord(const QString& text) { return TextRecord(RecordType::Snapshot, text); }

QByteArray TextRecord(RecordType type, const QString& text) {
  QByteArray record = Started(text.size() * 2);
  PutText(record, text);
  return Framed(std::move(record), type);
}

QByteArray FileRecord(const FileIdentity& file, RecordType type) {
  // The digest's length is stored in one byte, so no more than 255 bytes of it are kept.
  const QByteArray digest = file.digest.left(255);
  QByteArray record = Started(17 + digest.size() + file.path.size() * 2);
  PutI64(record, file.size);
  PutI64(record, file.mtimeNs);
  record.append(char(quint8(digest.size())));
  record.append(digest);
  PutText(record, file.path);
  return Framed(std::move(record), type);
}

QByteArray EditRecord(const Edit& edit) {
  QByteArray record = Started(32 + edit.text.size() * 2);
  PutI64(record, edit.from.line);
  PutI64(record, edit.from.column);
  PutI64(record, edit.to.line);
  PutI64(record, edit.to.column);
  PutText(record, edit.text);
  return Framed(std::move(record), RecordType::Edit);
}

QByteArray SnapshotRecords(const QString& text, qsizetype maxUnits) {
  if (text.size() <= maxUnits) return SnapshotRecord(text);
  const QString first = text.left(maxUnits);
  return MarkRecord(RecordType::UnitBegin) + SnapshotRecord(first) +
         Insertions(EndOf({}, first), text, maxUnits, maxUnits) + MarkRecord(RecordType::Commit);
}

QByteArray EditRecords(const Edit& edit, qsizetype maxUnits, bool inUnit) {
  if (edit.text.size() <= maxUnits) return EditRecord(edit);
  const QString first = edit.text.left(maxUnits);
  // Only the first piece replaces the old range; the rest are pure insertions, so nothing is
  // removed twice.
  const QByteArray pieces =
      EditRecord({edit.from, edit.to, first}) + Insertions(EndOf(edit.from, first), edit.text, maxUnits, maxUnits);
  // A unit runs to the next Commit, so marks of its own inside the caller's unit would end that
  // one early.
  return inUnit ? pieces : MarkRecord(RecordType::UnitBegin) + pieces + MarkRecord(RecordType::Commit);
}

QByteArray FlagRecord(RecordType type, bool on) {
  QByteArray record = Started(1);
  record.append(char(on ? 1 : 0));
  return Framed(std::move(record), type);
}

QByteArray EncodingRecord(TextEncoding encoding) {
  QByteArray record = Started(1);
  record.append(char(encoding));
  return Framed(std::move(record), RecordType::Encoding);
}

QByteArray MarkRecord(RecordType type) { return Framed(Started(0), type); }

QByteArray WindowIdRecord(const QByteArray& id) {
  QByteArray record = Started(id.size());
  record.append(id);
  return Framed(std::move(record), RecordType::WindowId);
}

QByteArray KnownFileRecord(const KnownFile& file) {
  const QByteArray digest = file.digest.left(255);
  QByteArray record = Started(57 + digest.size() + file.path.size() * 2);
  // Unsigned ids go through the signed writer with their 64 bits unchanged.
  PutI64(record, qint64(file.device));
  PutI64(record, qint64(file.inode));
  PutI64(record, file.size);
  PutI64(record, file.mtimeNs);
  PutI64(record, file.ctimeNs);
  PutI64(record, qint64(file.folderDevice));
  PutI64(record, qint64(file.folderInode));
  record.append(char(quint8(digest.size())));
  record.append(digest);
  PutText(record, file.path);
  return Framed(std::move(record), RecordType::KnownFile);
}

}  // namespace kv::journal
