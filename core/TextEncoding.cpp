/*
 * Checks UTF-8 piece by piece and turns text into bytes for a chosen encoding. The check keeps its
 * state between feed calls, so a sequence may be split across two pieces; after the first bad
 * byte, further input is ignored. A sequence cut off at the very end does not clear valid_; it
 * shows only as a non-zero pending_.
 */
#include "core/TextEncoding.h"

#include <QStringEncoder>

#include <cstring>

#include "core/Cp936.h"

namespace kv {

void Utf8Check::feed(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* const end = p + size;
  while (valid_ && p < end) {
    if (pending_ == 0) {
      // Runs of ASCII eight bytes at a time.
      while (end - p >= 8) {
        quint64 word;
        // Copying avoids an unaligned read; the mask then tests the top bit of all eight bytes at
        // once.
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
      if (b >= 0xE1 && b <= 0xEF && b != 0xED && end - p >= 2 && (p[0] & 0xC0) == 0x80 && (p[1] & 0xC0) == 0x80) {
        p += 2;
        multiByte_ = true;
        continue;
      }
      // Reached when the quick paths do not apply, as when a piece ends mid-sequence: after E4 BD,
      // pending_ is 1 and the next call takes the last byte.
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
        // A stray continuation byte, or a lead byte UTF-8 never uses (C0, C1, F5 and up).
        valid_ = false;
      }
      continue;
    }
    const unsigned char b = *p++;
    if (b < low_ || b > high_) {
      valid_ = false;
      break;
    }
    // The narrowed range holds for the second byte only: E0 80 fails, but E0 A0 80 passes.
    low_ = 0x80;
    high_ = 0xBF;
    if (--pending_ == 0) multiByte_ = true;
  }
}

QByteArray EncodeText(const QString& text, TextEncoding encoding, qsizetype* unencodable) {
  if (encoding == TextEncoding::Cp936) return EncodeCp936(text, unencodable);
  QString withBreaks = text;
  withBreaks.replace(u'\n', QStringLiteral("\r\n"));
  QStringEncoder encoder(QStringEncoder::Utf8);
  QByteArray bytes = encoder.encode(withBreaks);
  if (unencodable) {
    qsizetype lone = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      // A proper pair is skipped as one character; a surrogate without its partner is counted.
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
      else if (c.isSurrogate()) ++lone;
    }
    *unencodable = lone;
  }
  if (encoding == TextEncoding::Utf8WithBom) bytes.prepend(kUtf8Bom, kUtf8BomSize);
  return bytes;
}

}  // namespace kv
