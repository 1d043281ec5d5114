// EncodeCp936 on any UTF-16 text, lone surrogates included. The bytes equal a one-piece ICU
// conversion of the text with "\n" widened to CR LF, each escaped byte (a lone U+DC00–U+DCFF,
// core/ByteEscape.h) written as its byte and each other unencodable character (a surrogate pair
// counts as one) as '?'; the count and CanEncodeCp936 agree with it; text that encodes fully and
// holds no CR and no escape reads back unchanged.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzCheck.h"
#include "core/Cp936.h"

using kvfuzz::Require;

namespace {

void Question(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 code,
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

// Lone low surrogates of the escape range.
qsizetype Escapes(const QString& text, char16_t only = 0) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit < 0xDC00 || unit > 0xDCFF || (i > 0 && text[i - 1].isHighSurrogate())) continue;
    if (only == 0 || unit == only) ++count;
  }
  return count;
}

QByteArray Expected(QString text, qsizetype* unencodable) {
  text.replace(u'\n', QStringLiteral("\r\n"));
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("GBK", &error), ucnv_close);
  Require(U_SUCCESS(error), "GBK converter");
  *unencodable = 0;
  ucnv_setFromUCallBack(converter.get(), Question, unencodable, nullptr, nullptr, &error);
  QByteArray bytes(2 * text.size() + 1, Qt::Uninitialized);
  const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), int32_t(bytes.size()),
                                         reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), &error);
  Require(U_SUCCESS(error), "one-piece conversion");
  bytes.truncate(length);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QString text(qsizetype(size / 2), Qt::Uninitialized);
  std::memcpy(text.data(), data, size / 2 * 2);

  qsizetype unencodable = -1;
  const QByteArray bytes = kv::EncodeCp936(text, &unencodable);
  qsizetype expectedUnencodable = 0;
  Require(bytes == Expected(text, &expectedUnencodable), "encoded bytes", kvfuzz::Escaped(text));
  Require(unencodable == expectedUnencodable, "unencodable count", QString::number(unencodable));
  Require(kv::CanEncodeCp936(text) == (unencodable == 0), "CanEncodeCp936 agrees with the count");
  Require(bytes.count('\n') == text.count(u'\n') + Escapes(text, 0xDC0A) &&
              bytes.count('\0') == text.count(QChar(0)) + Escapes(text, 0xDC00),
          "line breaks, NULs and escaped bytes are written one for one");

  if (unencodable == 0 && !text.contains(u'\r') && Escapes(text) == 0) {
    qsizetype substitutions = -1;
    Require(kv::DecodeCp936(bytes, &substitutions) == text && substitutions == 0,
            "fully encodable text reads back unchanged", kvfuzz::Escaped(text));
  }
  return 0;
}
