/*
 * Tests, decodes and encodes text bytes so that malformed UTF-8 survives a read and a write.
 * Utf8Check keeps its place in a sequence between calls, so a file can be fed in pieces.
 * DecodeUtf8 tries the library decoder first and walks the bytes itself only after an error,
 * holding each stray byte as an escape. EncodeUtf8 turns those escapes back into bytes, and
 * EncodeText puts line breaks and the byte-order mark around it.
 */
#include "core/TextEncoding.h"

#include <QStringDecoder>

#include <cstring>

#include "core/ByteEscape.h"
#include "core/Cp936.h"

namespace kv {

void Utf8Check::feed(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* const end = p + size;
  while (valid_ && p < end) {
    if (pending_ == 0) {
      // Runs of ASCII eight bytes at a time.
      while (end - p >= 8) {
        // Copied because p may not be aligned for a quint64. The mask tests the top bit of all
        // eight bytes, so one non-ASCII byte sends the word to the slower path.
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) break;
        p += 8;
      }
      if (p == end) break;
      const unsigned char b = *p++;
      if (b < 0x80) continue;
      // A whole sequence of the common kinds at once: two bytes, or three without a limit on
      // their second byte (most of CJK).
      if (b >= 0xC2 && b <= 0xDF && p < end && (*p & 0xC0) == 0x80) {
        ++p;
        multiByte_ = true;
        continue;
      }
      // E0 and ED stay out because their second byte has a narrower range. A sequence cut by the
      // end of the piece also falls through, to be finished through pending_.
      if (b >= 0xE1 && b <= 0xEF && b != 0xED && end - p >= 2 && (p[0] & 0xC0) == 0x80 && (p[1] & 0xC0) == 0x80) {
        p += 2;
        multiByte_ = true;
        continue;
      }
      low_ = 0x80;
      high_ = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        pending_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        pending_ = 2;
        if (b == 0xE0) low_ = 0xA0;   // overlong below U+0800
        if (b == 0xED) high_ = 0x9F;  // surrogates
      } else if (b >= 0xF0 && b <= 0xF4) {
        pending_ = 3;
        if (b == 0xF0) low_ = 0x90;   // overlong below U+10000
        if (b == 0xF4) high_ = 0x8F;  // above U+10FFFF
      } else {
        valid_ = false;
      }
      continue;
    }
    const unsigned char b = *p++;
    if (b < low_ || b > high_) {
      valid_ = false;
      break;
    }
    // Only the second byte can have a narrowed range: E0 80 fails against A0, while E0 A0 80
    // passes, its last byte checked against 80..BF.
    low_ = 0x80;
    high_ = 0xBF;
    if (--pending_ == 0) multiByte_ = true;
  }
}

namespace {

// The length of the valid UTF-8 sequence at data (at most end), or 0 when there is none, with
// its code point.
int Sequence(const uchar* data, const uchar* end, char32_t* code) {
  const uchar lead = data[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07, minimum = 0x10000;
  else return 0;
  if (end - data < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((data[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (data[i] & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and so is no sequence.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

bool IsLoneSurrogate(QStringView text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate()) return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
  return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
}

}  // namespace

// Stateless makes a sequence cut off at the end an error, so it reaches the escaping loop too.
QString DecodeUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (!decoder.hasError()) return text;
  // Valid sequences decode as they are; every other byte is held on its own.
  text.clear();
  text.reserve(bytes.size());
  const auto* data = reinterpret_cast<const uchar*>(bytes.data());
  const uchar* const end = data + bytes.size();
  while (data < end) {
    char32_t code = 0;
    const int length = Sequence(data, end, &code);
    if (length == 0) {
      // Only one byte is consumed, and the next is tried as a new lead: E4 B8 41 gives two escapes
      // and then "A".
      text += QChar(ByteEscape(*data++));
    } else {
      if (QChar::requiresSurrogates(code)) text += QChar(QChar::highSurrogate(code)), text += QChar(QChar::lowSurrogate(code));
      else text += QChar(char16_t(code));
      data += length;
    }
  }
  return text;
}

// from marks the start of the text not yet written. It is still 0 after the loop only when no lone
// surrogate was found, and the whole text is then converted at once.
QByteArray EncodeUtf8(QStringView text, qsizetype* unencodable) {
  qsizetype lone = 0;
  QByteArray bytes;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!text[i].isSurrogate() || !IsLoneSurrogate(text, i)) continue;
    if (bytes.isEmpty() && from == 0) bytes.reserve(text.size() + text.size() / 2);
    bytes += text.sliced(from, i - from).toUtf8();
    const char16_t unit = text[i].unicode();
    if (IsByteEscape(unit)) {
      bytes += EscapedByte(unit);
    } else {
      bytes += "\xEF\xBF\xBD";
      ++lone;
    }
    from = i + 1;
  }
  if (unencodable) *unencodable = lone;
  if (from == 0) return text.toUtf8();
  bytes += text.sliced(from).toUtf8();
  return bytes;
}

// Expects bare "\n" breaks: a CR already before one stays, giving CR CR LF.
QByteArray EncodeText(const QString& text, TextEncoding encoding, qsizetype* unencodable) {
  if (encoding == TextEncoding::Cp936) return EncodeCp936(text, unencodable);
  QString withBreaks = text;
  withBreaks.replace(u'\n', QStringLiteral("\r\n"));
  QByteArray bytes = EncodeUtf8(withBreaks, unencodable);
  if (encoding == TextEncoding::Utf8WithBom) bytes.prepend(kUtf8Bom, kUtf8BomSize);
  return bytes;
}

}  // namespace kv
