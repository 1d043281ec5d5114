#pragma once
// The encodings a text file is read and written in. Code page 936 is the program's own and what
// it writes by default; a file that starts with the UTF-8 byte-order mark, or that is valid UTF-8
// and holds at least one multi-byte sequence (a code page 936 text essentially never is), is
// UTF-8, and is written back as it was found, so that nobody's file changes encoding unasked.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kv {

enum class TextEncoding { Cp936, Utf8, Utf8WithBom };

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
inline constexpr qsizetype kUtf8BomSize = 3;

// Checks bytes as they come, in pieces cut anywhere, against the rules of UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF).
class Utf8Check {
 public:
  // Stops looking once the bytes are known not to be UTF-8.
  void feed(const char* data, qsizetype size);
  // Everything fed so far can begin a UTF-8 text.
  bool valid() const { return valid_; }
  // Everything fed so far is a UTF-8 text, ending with a whole character.
  bool validAndComplete() const { return valid_ && pending_ == 0; }
  // A character of two or more bytes was seen.
  bool multiByte() const { return multiByte_; }
  // Nothing but ASCII bytes so far.
  bool onlyAscii() const { return valid_ && !multiByte_ && pending_ == 0; }

 private:
  bool valid_ = true;
  bool multiByte_ = false;
  int pending_ = 0;             // continuation bytes still due
  unsigned char low_ = 0x80;    // the range the next continuation byte must lie in
  unsigned char high_ = 0xBF;
};

// Bytes to text as UTF-8, nothing changed: each byte that is not part of a valid sequence is
// held as its escape (core/ByteEscape.h); a mark at the start is a character (U+FEFF).
QString DecodeUtf8(QByteArrayView bytes);
// Text to UTF-8, nothing changed: an escape gives its byte back, any other lone surrogate
// becomes U+FFFD, counted in unencodable when given.
QByteArray EncodeUtf8(QStringView text, qsizetype* unencodable = nullptr);

// Text to bytes in the encoding, "\n" as CR LF; a UTF-8 text with the mark starts with it.
// Escaped bytes are written as they were read. Characters code page 936 cannot hold become '?'
// and a lone surrogate that is no escape U+FFFD; unencodable counts either when given.
QByteArray EncodeText(const QString& text, TextEncoding encoding, qsizetype* unencodable = nullptr);

}  // namespace kv
