// DecodeCp936 on any bytes. The text equals a one-piece ICU conversion of the bytes with every
// CR LF, lone CR and lone LF made one "\n", a NUL kept as a character and each byte ICU cannot
// decode held as its escape (core/ByteEscape.h), counted; every loop for runs of ASCII gives the
// same text and count. The text always encodes fully: written back it gives exactly the bytes
// read if every line break among them was CR LF, and whatever its line breaks were it reads back
// as the same text.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "core/Cp936.h"

using kvfuzz::Require;

namespace {

void Escape(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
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

// The expected text, converted in one call.
QString Expected(const QByteArray& bytes, qsizetype* escaped) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("GBK", &error), ucnv_close);
  Require(U_SUCCESS(error), "GBK converter");
  *escaped = 0;
  ucnv_setToUCallBack(converter.get(), Escape, escaped, nullptr, nullptr, &error);
  QString wide(bytes.size() + 1, Qt::Uninitialized);
  const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(wide.data()),
                                       int32_t(wide.size()), bytes.constData(), int32_t(bytes.size()), &error);
  Require(U_SUCCESS(error), "one-piece conversion");
  wide.truncate(length);
  wide.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  wide.replace(u'\r', u'\n');
  return wide;
}

bool OnlyCrLfBreaks(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  qsizetype escaped = -1;
  const QString text = kv::DecodeCp936(bytes, &escaped);

  qsizetype expectedEscaped = 0;
  Require(text == Expected(bytes, &expectedEscaped), "decoded text", kvfuzz::Escaped(text));
  Require(escaped == expectedEscaped, "escaped byte count", QString::number(escaped));
  Require(!text.contains(u'\r'), "no CR in the text");
  for (const kv::Cp936Blocks blocks : {kv::Cp936Blocks::Best, kv::Cp936Blocks::Sse2, kv::Cp936Blocks::None}) {
    qsizetype counted = -1;
    Require(kv::DecodeCp936Using(blocks, bytes, &counted) == text, "every block loop gives the same text");
    Require(counted == escaped, "every block loop counts the same", QString::number(counted));
  }

  qsizetype unencodable = -1;
  const QByteArray written = kv::EncodeCp936(text, &unencodable);
  Require(unencodable == 0 && kv::CanEncodeCp936(text), "decoded text encodes", kvfuzz::Escaped(text));
  if (OnlyCrLfBreaks(bytes))
    Require(written == bytes, "writing what was read gives the same bytes", QString::fromLatin1(bytes.toHex()));
  Require(kv::DecodeCp936(written) == text, "what was written reads back as the same text");
  return 0;
}
