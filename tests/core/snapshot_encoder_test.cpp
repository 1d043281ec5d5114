// A snapshot written in each encoding on several threads comes out byte for byte as its whole
// text encoded at once, whatever its chunks hold (bytes read from a file in either encoding,
// bytes of a file that is no text, text typed or made), and a sink that fails ends it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/TextEncoding.h"
#include "core/text/SnapshotEncoder.h"
#include "core/text/TextStore.h"
#include "core/text/TextStoreBuilder.h"

namespace {

using kv::TextEncoding;

// About 4 MiB of lines: far more chunks than are encoded at once.
QByteArray Lines(const QByteArray& line) {
  QByteArray bytes;
  for (int i = 0; bytes.size() < (4 << 20); ++i) bytes += line + QByteArray::number(i) + "\r\n";
  return bytes;
}

kv::TextStore FromBytes(const QByteArray& bytes, bool utf8, bool keepBreakBytes) {
  kv::TextStoreBuilder builder;
  if (utf8) builder.decodeAsUtf8();
  if (keepBreakBytes) builder.keepBreakBytes();
  builder.feed(bytes);
  builder.finish();
  kv::TextStore store;
  store.takeFrom(builder);
  return store;
}

TEST(SnapshotEncoder, WritesAsTheWholeTextEncoded) {
  struct Case {
    const char* name;
    kv::TextStore store;
  };
  Case cases[] = {
      {"code page 936 bytes", FromBytes(Lines("abc \xC4\xE3\xBA\xC3 "), false, false)},
      {"UTF-8 bytes, one of them no UTF-8", FromBytes(Lines("abc \xE4\xBD\xA0\xE5\xA5\xBD ") + "\xFF", true, false)},
      {"bytes of a file that is no text", FromBytes(Lines(QByteArray("a\0b\rc\nd", 7)), false, true)},
      {"text made, some of it beyond the code page", kv::TextStore::fromText(QString::fromUtf8(Lines("行 😀 ")).replace(u"\r\n"_qs, u"\n"_qs))},
      {"code page 936 bytes edited in places", FromBytes(Lines("abc \xC4\xE3 "), false, false)},
  };
  cases[4].store.insert(1000, QStringLiteral("改\n€"));
  cases[4].store.insert(cases[4].store.length() - 10, QStringLiteral("😀"));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kv::TextSnapshot snapshot = c.store.snapshot();
    ASSERT_GT(snapshot.chunkCount(), 100);
    const QString text = snapshot.text();
    for (const TextEncoding encoding : {TextEncoding::Cp936, TextEncoding::Utf8, TextEncoding::Utf8WithBom}) {
      SCOPED_TRACE(int(encoding));
      qsizetype expectedUnencodable = 0;
      const QByteArray expected = kv::EncodeText(text, encoding, &expectedUnencodable);
      QByteArray written;
      std::atomic<int> permille{-1};
      const qsizetype unencodable =
          kv::WriteEncoded(snapshot, encoding, [&](const char* data, qsizetype size) { written.append(data, size); }, permille);
      EXPECT_TRUE(written == expected);
      EXPECT_EQ(unencodable, encoding == TextEncoding::Cp936 ? expectedUnencodable : 0);
      EXPECT_EQ(permille.load(), 999);
    }
  }
}

TEST(SnapshotEncoder, ASinkThatFailsEndsTheWriting) {
  const kv::TextSnapshot snapshot = kv::TextStore::fromCp936(Lines("abc \xC4\xE3 ")).snapshot();
  int calls = 0;
  std::atomic<int> permille{0};
  const auto failing = [&](const char*, qsizetype) {
    if (++calls == 5) throw std::runtime_error("disk full");
  };
  EXPECT_THROW(kv::WriteEncoded(snapshot, TextEncoding::Cp936, failing, permille), std::runtime_error);
  EXPECT_EQ(calls, 5);
}

}  // namespace
