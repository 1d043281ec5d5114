#pragma once
// A run of lines of a text store in one buffer: either bytes (code page 936 or UTF-8 as read
// from a file, or ASCII, where a byte is a unit) or UTF-16 units. The lines lie one after the other without
// their line breaks; starts has one entry more than there are finished lines, and what follows
// the last entry is the line still being written. Callers see lines as text whichever form
// holds them, so a chunk of ASCII costs a byte a character and a position a line.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <memory>
#include <vector>

namespace kv::text_detail {

// Whether every unit is below 0x80, so that a chunk can hold the text as bytes.
bool IsAscii(QStringView text);

class Chunk {
 public:
  // An empty chunk of bytes, taken to be ASCII until told otherwise.
  Chunk();
  Chunk(const Chunk& other);
  Chunk& operator=(const Chunk&) = delete;
  // A chunk holding one empty line.
  static std::shared_ptr<Chunk> EmptyLine();

  qsizetype lineCount() const { return qsizetype(starts_.size()) - 1; }
  QString line(qsizetype index) const;
  // The line without a copy when the chunk holds UTF-16, otherwise decoded into scratch.
  QStringView lineView(qsizetype index, QString& scratch) const;
  // A line's length in units; decodes a line of code page 936 bytes.
  qsizetype lineLength(qsizetype index) const { return isCp936() ? decodedLength(index) : size(index); }
  // Its bytes while it is code page 936, otherwise its units.
  qsizetype lineSizeHint(qsizetype index) const { return size(index); }
  // Units of all finished lines, line breaks not counted.
  qsizetype chars() const;
  quint64 serial() const { return serial_; }
  bool isUtf16() const { return utf16_; }
  // Bytes that are not all ASCII (code page 936, or UTF-8 when utf8Bytes), decoded line by line
  // when asked.
  bool isCp936() const { return !utf16_ && !ascii_; }
  // The chunk's bytes are UTF-8 instead of code page 936; set before the first byte from 0x80 on.
  void setUtf8Bytes() { utf8_ = true; }
  // The memory the chunk holds beyond its own object.
  qsizetype heapBytes() const;

  // Writing, while the chunk is private to whoever writes it.
  // Bytes of code page 936 for the open line (a chunk of bytes only); with high, some are 0x80 or above.
  void appendBytes(const char* data, qsizetype size, bool high);
  // Text for the open line; a chunk of bytes that are not ASCII becomes UTF-16 first.
  void appendText(QStringView text);
  void endLine();
  // Units or bytes the buffer holds (the open line included).
  qsizetype bufferSize() const { return utf16_ ? units_.size() : bytes_.size(); }
  void reserve(qsizetype units, qsizetype lines);
  // Gives back what the buffers reserved beyond their contents when it is much.
  void trim();

  // Replaces the text between two places of the chunk with text ("\n" between its lines), in
  // place; false when the chunk's form cannot take the text so (then nothing changed).
  bool replace(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine, qsizetype toColumn, QStringView text);
  // Holds its lines as UTF-16 from now on (a chunk of one long line, asked for again and again).
  void makeUtf16();

  // The lines as code page 936 with CR LF between them (and after the last one when
  // breakAfter), appended to out: bytes read from a file as they were; returns the characters
  // that became '?'.
  qsizetype appendCp936(QByteArray& out, bool breakAfter) const;
  // The same in UTF-8: bytes read as UTF-8 (or ASCII) as they were.
  void appendUtf8(QByteArray& out, bool breakAfter) const;
  // The chunk holds bytes that are written as they are, in code page 936 or else in UTF-8.
  bool holdsBytesOf(bool cp936) const { return !utf16_ && (ascii_ || utf8_ != cp936); }

 private:
  qsizetype start(qsizetype index) const { return qsizetype(starts_[size_t(index)]); }
  qsizetype size(qsizetype index) const { return start(index + 1) - start(index); }
  qsizetype decodedLength(qsizetype index) const;
  void appendBytesWithBreaks(QByteArray& out, bool breakAfter) const;
  QString textWithBreaks(bool breakAfter) const;
  QString decode(const char* data, qsizetype size) const;
  void checkRoom(qsizetype more) const;
  void newSerial();

  bool utf16_ = false;
  bool ascii_ = true;
  bool utf8_ = false;
  QByteArray bytes_;
  QString units_;
  std::vector<quint32> starts_{0};
  // Units of a chunk of code page 936 bytes once counted; -1 before. Any thread reading a shared
  // chunk may count them, each to the same figure.
  mutable std::atomic<qsizetype> cp936Chars_{-1};
  quint64 serial_;
};

}  // namespace kv::text_detail
