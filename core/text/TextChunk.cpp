#include "core/text/TextChunk.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/ByteEscape.h"
#include "core/Cp936.h"
#include "core/TextEncoding.h"

namespace kv::text_detail {
namespace {

// Atomic, so that chunks made on several threads get different numbers; a copied chunk keeps the
// number of its source.
quint64 NextSerial() {
  static std::atomic<quint64> last{0};
  return ++last;
}

// The one place where the bytes of a line become text. No character of either encoding spans a
// CR or LF byte, so each line decodes on its own, and so does each piece of a line between the
// CR and LF bytes that a file which is no text keeps in its lines; those are held as escapes.
template <class Decode>
QString DecodeKeepingBreakBytes(const char* data, qsizetype size, Decode&& decode) {
  const char* const end = data + size;
  const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  const char* stop = std::find_if(data, end, isBreak);
  if (stop == end) return decode(QByteArray::fromRawData(data, size));
  QString text;
  for (;;) {
    text += decode(QByteArray::fromRawData(data, stop - data));
    if (stop == end) return text;
    text += QChar(ByteEscape(uchar(*stop)));
    data = stop + 1;
    stop = std::find_if(data, end, isBreak);
  }
}

QString DecodeLine(const char* data, qsizetype size) {
  return DecodeKeepingBreakBytes(data, size, [](const QByteArray& bytes) { return DecodeCp936(bytes); });
}

// A U+FEFF at the start of a line is a character of the line, not a byte-order mark.
QString DecodeUtf8Line(const char* data, qsizetype size) {
  return DecodeKeepingBreakBytes(data, size, [](const QByteArray& bytes) { return DecodeUtf8(bytes); });
}

void AppendLatin1(QString& out, const char* data, qsizetype size) { out.append(QLatin1String(data, size)); }

}  // namespace

bool IsAscii(QStringView text) {
  char16_t high = 0;
  // A bit from 0x80 up in one unit survives the OR: 0x61 | 0xE9 is 0xE9, not ASCII. Empty text
  // counts as ASCII.
  for (const QChar c : text) high |= c.unicode();
  return high < 0x80;
}

Chunk::Chunk() : serial_(NextSerial()) {}

Chunk::Chunk(const Chunk& other)
    : utf16_(other.utf16_),
      ascii_(other.ascii_),
      utf8_(other.utf8_),
      bytes_(other.bytes_),
      units_(other.units_),
      starts_(other.starts_),
      cp936Chars_(other.cp936Chars_.load(std::memory_order_relaxed)),
      serial_(other.serial_) {}

std::shared_ptr<Chunk> Chunk::EmptyLine() {
  auto chunk = std::make_shared<Chunk>();
  chunk->endLine();
  return chunk;
}

QString Chunk::line(qsizetype index) const {
  const qsizetype from = start(index);
  const qsizetype count = size(index);
  if (utf16_) return units_.mid(from, count);
  if (ascii_) return QString::fromLatin1(bytes_.constData() + from, count);
  return decode(bytes_.constData() + from, count);
}

// The view points into units_ or scratch, so it holds only until the chunk changes or scratch is
// used again.
QStringView Chunk::lineView(qsizetype index, QString& scratch) const {
  if (utf16_) return QStringView(units_).sliced(start(index), size(index));
  if (ascii_) {
    scratch.resize(size(index));
    char16_t* to = reinterpret_cast<char16_t*>(scratch.data());
    const char* from = bytes_.constData() + start(index);
    for (qsizetype i = 0; i < scratch.size(); ++i) to[i] = uchar(from[i]);
  } else {
    scratch = line(index);
  }
  return scratch;
}

qsizetype Chunk::decodedLength(qsizetype index) const {
  return decode(bytes_.constData() + start(index), size(index)).size();
}

QString Chunk::decode(const char* data, qsizetype size) const {
  return utf8_ ? DecodeUtf8Line(data, size) : DecodeLine(data, size);
}

qsizetype Chunk::chars() const {
  const qsizetype end = start(lineCount());
  if (!isCp936()) return end;
  qsizetype counted = cp936Chars_.load(std::memory_order_relaxed);
  if (counted < 0) {
    counted = 0;
    for (qsizetype i = 0; i < lineCount(); ++i) counted += lineLength(i);
    cp936Chars_.store(counted, std::memory_order_relaxed);
  }
  return counted;
}

qsizetype Chunk::heapBytes() const {
  return bytes_.capacity() + 2 * units_.capacity() + qsizetype(starts_.capacity() * sizeof(quint32));
}

// Line starts are 32-bit, which limits the buffer; TextStore turns the bad_alloc into
// EOutOfMemory.
void Chunk::checkRoom(qsizetype more) const {
  if (bufferSize() + more > qsizetype(0xFFFFFFFFu)) throw std::bad_alloc();
}

void Chunk::newSerial() { serial_ = NextSerial(); }

void Chunk::appendBytes(const char* data, qsizetype size, bool high) {
  checkRoom(size);
  bytes_.append(data, size);
  if (high) ascii_ = false;
}

void Chunk::appendText(QStringView text) {
  checkRoom(text.size());
  if (!utf16_ && ascii_ && IsAscii(text)) {
    const qsizetype at = bytes_.size();
    bytes_.resize(at + text.size());
    char* to = bytes_.data() + at;
    for (const QChar c : text) *to++ = char(c.unicode());
    return;
  }
  if (!utf16_) makeUtf16();
  units_.append(text);
}

// A line's end is the next one's start: after "ab" and "c" starts_ is 0, 2, 3.
void Chunk::endLine() {
  starts_.push_back(quint32(bufferSize()));
}

void Chunk::reserve(qsizetype units, qsizetype lines) {
  if (utf16_) units_.reserve(units);
  else bytes_.reserve(units);
  starts_.reserve(size_t(lines) + 1);
}

void Chunk::trim() {
  // With 800 elements up to 164 may stay spare, so a capacity of 950 is kept and one of 1000 given
  // back.
  const auto wasteful = [](qsizetype capacity, qsizetype size) { return capacity - size > size / 8 + 64; };
  if (wasteful(bytes_.capacity(), bytes_.size())) bytes_.squeeze();
  if (wasteful(units_.capacity(), units_.size())) units_.squeeze();
  if (wasteful(qsizetype(starts_.capacity()), qsizetype(starts_.size()))) starts_.shrink_to_fit();
}

namespace {

// Room for needed elements in a buffer that nobody else shares, with some to spare for the keys
// that follow; the one copy an edit of shared text needs is made here.
template <class Buffer>
void MakeRoom(Buffer& buffer, qsizetype needed) {
  if (buffer.isDetached() && buffer.capacity() >= needed) return;
  Buffer copy;
  // An edit that shrinks the text still copies the old contents whole first, hence the larger
  // size.
  copy.reserve(std::max(needed, buffer.size()) + needed / 8);
  copy.append(buffer);
  buffer.swap(copy);
}

}  // namespace

bool Chunk::replace(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine, qsizetype toColumn,
                    QStringView text) {
  // Columns count units, which are not offsets into code page 936 or UTF-8 bytes.
  if (isCp936() || (!utf16_ && !IsAscii(text))) return false;
  const qsizetype from = start(fromLine) + fromColumn;
  const qsizetype to = start(toLine) + toColumn;
  const qsizetype breaks = text.count(u'\n');
  const qsizetype joined = text.size() - breaks;
  const qsizetype delta = joined - (to - from);
  checkRoom(delta);
  // Everything that may fail comes first.
  const size_t lines = starts_.size() + size_t(breaks) - size_t(toLine - fromLine);
  if (starts_.capacity() < lines) starts_.reserve(lines + lines / 8);
  QString units;
  QByteArray bytes;
  if (utf16_) {
    MakeRoom(units_, units_.size() + delta);
    if (breaks > 0) units = text.toString().remove(u'\n');
  } else {
    MakeRoom(bytes_, bytes_.size() + delta);
    bytes.resize(joined);
    char* out = bytes.data();
    for (const QChar c : text)
      if (c != u'\n') *out++ = char(c.unicode());
  }
  // Nothing below allocates.
  if (utf16_) {
    if (breaks > 0) units_.replace(from, to - from, units);
    else units_.replace(from, to - from, text.data(), text.size());
  } else {
    bytes_.replace(from, to - from, bytes);
  }
  // The lines between the two places go; a line starts after each break of the text.
  const auto first = starts_.begin() + fromLine + 1;
  starts_.erase(first, starts_.begin() + toLine + 1);
  starts_.insert(starts_.begin() + fromLine + 1, size_t(breaks), 0);
  qsizetype at = from;
  size_t line = size_t(fromLine) + 1;
  for (const QChar c : text) {
    if (c == u'\n') starts_[line++] = quint32(at);
    else ++at;
  }
  for (; line < starts_.size(); ++line) starts_[line] = quint32(qsizetype(starts_[line]) + delta);
  // chunkInfo hands the serial out, so changed text must not keep the old one.
  newSerial();
  return true;
}

void Chunk::makeUtf16() {
  if (utf16_) return;
  QString units;
  std::vector<quint32> starts;
  if (ascii_) {
    AppendLatin1(units, bytes_.constData(), bytes_.size());
    starts = starts_;
  } else {
    starts.reserve(starts_.size());
    starts.push_back(0);
    // The open line (bytes after the last start) would be cut in the middle of a character.
    for (qsizetype i = 0; i < lineCount(); ++i) {
      units += line(i);
      starts.push_back(quint32(units.size()));
    }
    units += decode(bytes_.constData() + start(lineCount()), bytes_.size() - start(lineCount()));
  }
  units_.swap(units);
  starts_.swap(starts);
  bytes_ = QByteArray();
  utf16_ = true;
  ascii_ = true;
  // Its lines' size hints are units now instead of bytes: a view's figures for it are out of date.
  newSerial();
}

void Chunk::appendBytesWithBreaks(QByteArray& out, bool breakAfter) const {
  const qsizetype count = lineCount();
  out.reserve(out.size() + bytes_.size() + 2 * count);
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) out += "\r\n";
    out.append(bytes_.constData() + start(i), size(i));
  }
  if (breakAfter) out += "\r\n";
}

QString Chunk::textWithBreaks(bool breakAfter) const {
  const qsizetype count = lineCount();
  QString text;
  // A unit takes at least one byte: room enough without counting the units first.
  text.reserve((utf16_ ? units_.size() : bytes_.size()) + count);
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) text += u'\n';
    text += line(i);
  }
  if (breakAfter) text += u'\n';
  return text;
}

qsizetype Chunk::appendCp936(QByteArray& out, bool breakAfter) const {
  // Bytes read as code page 936 go back as they were read.
  if (holdsBytesOf(true)) {
    appendBytesWithBreaks(out, breakAfter);
    return 0;
  }
  qsizetype bad = 0;
  out += EncodeCp936(textWithBreaks(breakAfter), &bad);
  return bad;
}

void Chunk::appendUtf8(QByteArray& out, bool breakAfter) const {
  if (holdsBytesOf(false)) {
    appendBytesWithBreaks(out, breakAfter);
    return;
  }
  out += EncodeText(textWithBreaks(breakAfter), TextEncoding::Utf8);
}

}  // namespace kv::text_detail
