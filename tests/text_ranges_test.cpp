// A large file is read on several threads in ranges cut at line ends: whatever falls on or near
// a cut (a CR LF, a lone CR, a character of two or three bytes, a NUL further on, a line longer
// than a range), the reader ends with the lines, the encoding and the break rules of reading
// every byte in order, and says misjudged() where that read would.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>

#include <thread>

#include "core/TextEncoding.h"
#include "core/text/TextStore.h"
#include "core/text/TextStoreBuilder.h"
#include "platform/TextFileReader.h"
#include "support/Files.h"

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
// The reader reads its first 4 MiB itself and cuts the rest into ranges of at least 8 MiB, at
// the first line end after each of the equal shares: with two ranges, the share ends at kCut.
constexpr qint64 kRest = 16 * kMiB + 4096;
constexpr qint64 kCut = 4 * kMiB + kRest / 2;
constexpr qint64 kSize = 4 * kMiB + kRest;

struct Edit {
  qint64 at;
  QByteArray bytes;
};

QByteArray FileOf(const QByteArray& line, qint64 size, const std::vector<Edit>& edits) {
  QByteArray bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes += line;
  bytes.truncate(size);
  for (const Edit& edit : edits) bytes.replace(edit.at, edit.bytes.size(), edit.bytes);
  return bytes;
}

kv::TextStore Read(kv::TextFileReader& reader) {
  QEventLoop loop;
  QObject::connect(&reader, &kv::TextFileReader::finished, &loop, &QEventLoop::quit);
  reader.start();
  loop.exec();
  if (const std::exception_ptr error = reader.error()) std::rethrow_exception(error);
  kv::TextStore store;
  store.takeFrom(reader.builder());
  return store;
}

// Every byte fed in order, in the reader's blocks, by the rules the file turned out to need.
kv::TextStore ReadInOrder(const QByteArray& bytes, bool utf8, bool keepBreakBytes) {
  kv::TextStoreBuilder builder;
  if (utf8) builder.decodeAsUtf8();
  if (keepBreakBytes) builder.keepBreakBytes();
  for (qsizetype at = 0; at < bytes.size(); at += kMiB) builder.feed(bytes.constData() + at, std::min(kMiB, bytes.size() - at));
  builder.finish();
  kv::TextStore store;
  store.takeFrom(builder);
  return store;
}

const QByteArray kGbkLines = "abc \xC4\xE3\xBA\xC3 123\r\n";
const QByteArray kAsciiLines = "ascii line 0123\r\n";

TEST(TextRanges, ReadInRangesAsInOrder) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the file is read in order";
  struct Case {
    const char* name;
    QByteArray line;
    std::vector<Edit> edits;
    bool utf8, keepBreakBytes, misjudged;
    qint64 size = kSize;
  };
  const Case cases[] = {
      {"CR LF across the cut", kGbkLines, {{kCut - 1, "\r\n"}}, false, false, false},
      {"a character of two bytes across the cut", kGbkLines, {{kCut - 1, "\xC4\xE3xyz\r\n"}}, false, false, false},
      {"a lone CR first in a range", kGbkLines, {{kCut - 1, "\n\rq"}}, false, false, false},
      {"a lone CR before the cut", kGbkLines, {{kCut - 1, "\rq"}}, false, false, false},
      {"UTF-8 across the cut", kAsciiLines, {{kCut - 1, "\xE4\xBD\xA0"}}, true, false, false},
      {"UTF-8 first in a later range", kAsciiLines, {{kCut + 100, "\xE4\xBD\xA0"}}, true, false, false},
      {"UTF-8 first in a later range, then a byte that is none",
       kAsciiLines, {{kCut + 100, "\xE4\xBD\xA0"}, {kCut + 9 * kMiB / 2, "\xFF"}}, true, false, true},
      {"UTF-8 before the cut, code page 936 after it",
       kAsciiLines, {{kCut - 10000, "\xE4\xBD\xA0"}, {kCut + 5000, "\xC4\xE3"}}, true, false, true},
      {"NUL in a later range, CR LF only before it", kGbkLines, {{kCut + 5000, QByteArray(1, '\0')}}, false, true, false},
      {"NUL in a later range after a lone LF",
       kGbkLines, {{kCut - 10000, "\n"}, {kCut + 5000, QByteArray(1, '\0')}}, false, true, true},
      {"NUL at the start, a lone LF at the cut",
       kGbkLines, {{100, QByteArray(1, '\0')}, {kCut, "\n"}, {kCut + 7, "\r"}}, false, true, false},
      {"a line across every cut, so that ranges are empty",
       kAsciiLines, {{5 * kMiB, QByteArray(36 * kMiB, 'x')}}, false, false, false, 4 * kMiB + 40 * kMiB + 4096},
      {"no line break at the end, a CR last", kGbkLines, {{kSize - 4, "end\r"}}, false, false, false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("big.txt");
    const QByteArray bytes = FileOf(c.line, c.size, c.edits);
    kvtest::WriteBytes(path, bytes);
    auto reader = std::make_unique<kv::TextFileReader>(path);
    kv::TextStore store = Read(*reader);
    EXPECT_EQ(reader->misjudged(), c.misjudged);
    if (reader->misjudged()) {
      reader = reader->readAgain();
      store = Read(*reader);
      EXPECT_FALSE(reader->misjudged());
    }
    EXPECT_EQ(reader->encoding(), c.utf8 && !c.misjudged ? kv::TextEncoding::Utf8 : kv::TextEncoding::Cp936);
    EXPECT_EQ(reader->keepsBreakBytes(), c.keepBreakBytes);
    const kv::TextStore inOrder = ReadInOrder(bytes, reader->encoding() == kv::TextEncoding::Utf8, c.keepBreakBytes);
    ASSERT_EQ(store.lineCount(), inOrder.lineCount());
    EXPECT_TRUE(store.text() == inOrder.text());
  }
}

}  // namespace
