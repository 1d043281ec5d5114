// DecodeCp936 on any bytes. The text ends at the first NUL; it equals a one-piece ICU
// conversion of the bytes before the NUL with every CR LF, lone CR and lone LF made one "\n";
// undecodable bytes are counted, and every loop for runs of ASCII gives the same text and
// count. When nothing needed a substitution, the text encodes fully;
// written back it gives exactly the bytes before the first NUL if every line break among them
// was CR LF, and whatever its line breaks were it reads back as the same text.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "core/Cp936.h"

using kvfuzz::Require;

namespace {

void Substitute(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<qsizetype*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// The expected text, converted in one call.
QString Expected(const QByteArray& bytes, qsizetype* substitutions) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("GBK", &error), ucnv_close);
  Require(U_SUCCESS(error), "GBK converter");
  *substitutions = 0;
  ucnv_setToUCallBack(converter.get(), Substitute, substitutions, nullptr, nullptr, &error);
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
  qsizetype substitutions = -1;
  const QString text = kv::DecodeCp936(bytes, &substitutions);

  const qsizetype nul = bytes.indexOf('\0');
  const QByteArray content = nul < 0 ? bytes : bytes.left(nul);
  qsizetype expectedSubstitutions = 0;
  Require(text == Expected(content, &expectedSubstitutions), "decoded text", kvfuzz::Escaped(text));
  Require(substitutions == expectedSubstitutions, "substitution count", QString::number(substitutions));
  Require(!text.contains(u'\r') && !text.contains(QChar(0)), "no CR and no NUL in the text");
  for (const kv::Cp936Blocks blocks : {kv::Cp936Blocks::Best, kv::Cp936Blocks::Sse2, kv::Cp936Blocks::None}) {
    qsizetype counted = -1;
    Require(kv::DecodeCp936Using(blocks, bytes, &counted) == text, "every block loop gives the same text");
    Require(counted == substitutions, "every block loop counts the same", QString::number(counted));
  }

  if (substitutions != 0) return 0;
  qsizetype unencodable = -1;
  const QByteArray written = kv::EncodeCp936(text, &unencodable);
  Require(unencodable == 0 && kv::CanEncodeCp936(text), "decoded text encodes", kvfuzz::Escaped(text));
  if (OnlyCrLfBreaks(content))
    Require(written == content, "writing what was read gives the same bytes", QString::fromLatin1(content.toHex()));
  Require(kv::DecodeCp936(written) == text, "what was written reads back as the same text");
  return 0;
}
