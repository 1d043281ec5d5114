// Telling UTF-8 on any bytes, fed in pieces of any sizes: the check says "UTF-8" exactly when Qt's
// decoder finds nothing wrong, and a text store built from UTF-8 bytes holds exactly what
// DecodeUtf8 gives (what Qt decodes, when it is UTF-8; each other byte as its escape), split at
// its line breaks; that text encodes back to the very bytes. The first byte chooses the piece size.
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/TextEncoding.h"
#include "core/text/TextStore.h"

using kvfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const qsizetype piece = 1 + data[0];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  kv::Utf8Check check;
  kv::TextStoreBuilder builder;
  builder.decodeAsUtf8();
  kv::TextStore store;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    const qsizetype n = std::min(piece, bytes.size() - at);
    check.feed(bytes.constData() + at, n);
    builder.feed(bytes.constData() + at, n);
    store.takeFrom(builder);
  }
  builder.finish();
  store.takeFrom(builder);

  // A byte-order mark here is a character like any other: the reader takes one at the start off.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString decoded = decoder.decode(bytes);
  Require(check.validAndComplete() == !decoder.hasError(), "the check agrees with Qt's decoder",
          QString::fromLatin1(bytes.toHex(' ')));
  if (check.validAndComplete())
    Require(check.multiByte() == (decoded.size() < bytes.size()), "multi-byte exactly when fewer units than bytes");
  if (check.onlyAscii()) Require(decoded == QString::fromLatin1(bytes), "only ASCII");
  const QString kept = kv::DecodeUtf8(bytes);
  Require(kv::EncodeUtf8(kept) == bytes, "DecodeUtf8 keeps every byte", QString::fromLatin1(bytes.toHex(' ')));
  if (check.validAndComplete()) Require(kept == decoded, "valid UTF-8 decodes as Qt decodes it");

  decoded = kept;
  decoded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  decoded.replace(u'\r', u'\n');
  const QStringList lines = decoded.split(u'\n');
  Require(store.lineCount() == lines.size(), "line count", QString::number(store.lineCount()));
  for (qsizetype i = 0; i < lines.size(); ++i)
    Require(store.line(i) == lines[i], "line", kvfuzz::Escaped(store.line(i)) + u'/' + kvfuzz::Escaped(lines[i]));
  if (!check.validAndComplete()) return 0;
  Require(kv::EncodeText(decoded, kv::TextEncoding::Utf8) == QByteArray(decoded.toUtf8()).replace("\n", "\r\n"),
          "written back as UTF-8");
  return 0;
}
