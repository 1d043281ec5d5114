// The code page 936 conversions look characters up in tables built from ICU and take fast
// paths for runs of ASCII. These tests hold them to ICU's own conversion of the whole text,
// byte for byte, over every pair and character and at every position within a run.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "core/Cp936.h"

namespace {

// Each byte of a sequence that does not decode as its escape, counted; ASCII for itself.
void EscapeToU(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
               UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  for (int32_t i = 0; i < length; ++i) {
    const uchar byte = uchar(bytes[i]);
    if (byte >= 0x80) ++*static_cast<qsizetype*>(const_cast<void*>(context));
    const UChar unit = byte < 0x80 ? UChar(byte) : UChar(0xDC00 + byte);
    ucnv_cbToUWriteUChars(args, &unit, 1, 0, error);
  }
}

// An escaped byte gives its byte; anything else that does not encode '?', counted.
void CountFromU(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 code,
                UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  if (code >= 0xDC00 && code <= 0xDCFF) {
    const char byte = char(code - 0xDC00);
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, error);
    return;
  }
  ++*static_cast<qsizetype*>(const_cast<void*>(context));
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

struct Reference {
  QString text;
  qsizetype count = 0;
};

// ICU over the whole text, then every CR LF, CR and LF made one "\n".
Reference IcuDecode(const QByteArray& bytes) {
  Reference result;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("GBK", &error);
  ucnv_setToUCallBack(converter, EscapeToU, &result.count, nullptr, nullptr, &error);
  const qsizetype size = bytes.size();
  QString raw(2 * size + 2, Qt::Uninitialized);
  UChar* target = reinterpret_cast<UChar*>(raw.data());
  const char* source = bytes.constData();
  ucnv_toUnicode(converter, &target, target + raw.size(), &source, source + size, nullptr, true, &error);
  EXPECT_TRUE(U_SUCCESS(error));
  ucnv_close(converter);
  raw.truncate(target - reinterpret_cast<UChar*>(raw.data()));
  raw.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  raw.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  result.text = raw;
  return result;
}

QByteArray IcuEncode(const QString& text, qsizetype* count) {
  *count = 0;
  QString wide = text;
  wide.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("GBK", &error);
  ucnv_setFromUCallBack(converter, CountFromU, count, nullptr, nullptr, &error);
  QByteArray bytes(4 * wide.size() + 4, Qt::Uninitialized);
  char* target = bytes.data();
  const UChar* source = reinterpret_cast<const UChar*>(wide.constData());
  ucnv_fromUnicode(converter, &target, target + bytes.size(), &source, source + wide.size(), nullptr, true, &error);
  EXPECT_TRUE(U_SUCCESS(error));
  ucnv_close(converter);
  bytes.truncate(target - bytes.constData());
  return bytes;
}

// Each loop for runs of ASCII gives ICU's text and count.
void ExpectDecodesAsIcu(const QByteArray& bytes) {
  const Reference expected = IcuDecode(bytes);
  for (const kv::Cp936Blocks blocks : {kv::Cp936Blocks::Best, kv::Cp936Blocks::Sse2, kv::Cp936Blocks::None}) {
    qsizetype escaped = -1;
    const QString text = kv::DecodeCp936Using(blocks, bytes, &escaped);
    SCOPED_TRACE(int(blocks));
    ASSERT_TRUE(text == expected.text) << "bytes " << bytes.toHex(' ').left(400).constData();
    ASSERT_EQ(escaped, expected.count) << "bytes " << bytes.toHex(' ').left(400).constData();
  }
  qsizetype count = -1;
  ASSERT_TRUE(kv::DecodeCp936(bytes, &count) == expected.text);
  ASSERT_EQ(count, expected.count);
}

// Every byte from 0x80 followed by every byte, each pair after a run of ASCII of changing length
// so that the pairs fall at every place of a sixteen-byte block and straddle its end.
TEST(Cp936Table, DecodesEveryPairAsIcuDoes) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    QByteArray bytes;
    for (int trail = 1; trail <= 0xFF; ++trail) {
      bytes += QByteArray(trail % 19, 'a');
      bytes += char(lead);
      bytes += char(trail);
      if (trail % 5 == 0) bytes += "\r\n";
    }
    bytes += char(lead);  // a lead byte at the very end
    SCOPED_TRACE(lead);
    ExpectDecodesAsIcu(bytes);
  }
}

// Runs of bytes mixing ASCII, line breaks and high bytes, in every length around a block.
TEST(Cp936Table, DecodesRandomBytesAsIcuDoes) {
  std::mt19937 random(936);
  const char kPick[] = "ab \r\n\r\n\x80\x81\xA1\xB0\xC4\xD7\xFE\xFF\x40\x7F";
  for (int round = 0; round < 4000; ++round) {
    QByteArray bytes;
    const int length = int(random() % 70);
    for (int i = 0; i < length; ++i) {
      bytes += random() % 3 == 0 ? char(random() % 256) : kPick[random() % (sizeof kPick - 1)];
    }
    ExpectDecodesAsIcu(bytes);
  }
}

// Lines of ASCII of every length around the 16- and 32-byte blocks, ended by CR LF, lone CR
// or lone LF, now and then with a character of two bytes, a bad byte or a NUL.
TEST(Cp936Table, DecodesAsciiLinesAsIcuDoes) {
  std::mt19937 random(1936);
  const char* const kBreaks[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  const char* const kOthers[] = {"\xB0\xA1", "\xD6\xD0", "\x80", "\xFF", "\x81\x30", "\xA3\xBA"};
  for (int round = 0; round < 1500; ++round) {
    QByteArray bytes;
    const int lines = 1 + int(random() % 12);
    for (int line = 0; line < lines; ++line) {
      const int length = int(random() % 140);
      for (int i = 0; i < length; ++i) {
        if (random() % 97 == 0) {
          bytes += kOthers[random() % std::size(kOthers)];
        } else if (random() % 1500 == 0) {
          bytes += random() % 2 ? QByteArray(1, '\0') : QByteArray("\xB0\0", 2);
        } else {
          bytes += char(' ' + random() % 95);
        }
      }
      bytes += kBreaks[random() % std::size(kBreaks)];
    }
    if (random() % 2) bytes.chop(int(random() % 3));
    ExpectDecodesAsIcu(bytes);
  }
}

// Every UTF-16 unit, lone surrogates (escaped bytes among them) included, after ASCII runs of
// changing length, then surrogate pairs; CanEncodeCp936 agrees with whether anything became '?'.
TEST(Cp936Table, EncodesEveryCharacterAsIcuDoes) {
  for (int block = 0; block < 0x10000; block += 0x1000) {
    QString text;
    for (int c = std::max(block, 1); c < block + 0x1000; ++c) {
      text += QString(c % 23, QLatin1Char('x'));
      text += QChar(c);
      if (c % 7 == 0) text += QLatin1Char('\n');
    }
    qsizetype expectedCount = 0;
    const QByteArray expected = IcuEncode(text, &expectedCount);
    qsizetype count = -1;
    const QByteArray bytes = kv::EncodeCp936(text, &count);
    SCOPED_TRACE(block);
    ASSERT_TRUE(bytes == expected);
    ASSERT_EQ(count, expectedCount);
    EXPECT_EQ(kv::CanEncodeCp936(text), expectedCount == 0);
  }
  const QString pairs = u"a😀b\n𠀀\U0010FFFF"_qs + QString(40, QLatin1Char('y')) + u"𝄞"_qs;
  qsizetype expectedCount = 0;
  const QByteArray expected = IcuEncode(pairs, &expectedCount);
  qsizetype count = -1;
  EXPECT_TRUE(kv::EncodeCp936(pairs, &count) == expected);
  EXPECT_EQ(count, expectedCount);
}

// Characters that encode, one at a time: CanEncodeCp936 finds each unencodable one wherever it
// stands, also far behind a long run.
TEST(Cp936Table, CanEncodeFindsEachUnencodableCharacter) {
  const QString run = QString(70000, QLatin1Char('a')) + u"中文\n"_qs;
  EXPECT_TRUE(kv::CanEncodeCp936(run));
  for (const QString& bad : {u"¥"_qs, u"😀"_qs, QString(QChar(0xD800)), QString(QChar(0xDFFF))}) {
    for (qsizetype at : {qsizetype(0), qsizetype(15), qsizetype(16), qsizetype(32767), run.size()}) {
      QString text = run;
      text.insert(at, bad);
      EXPECT_FALSE(kv::CanEncodeCp936(text)) << at;
    }
  }
}

}  // namespace
