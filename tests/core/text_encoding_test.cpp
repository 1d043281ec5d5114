// Telling UTF-8 from code page 936: the check must agree with the rules of UTF-8 exactly, also
// when the bytes come in pieces cut anywhere, since a wrong answer shows a user's file garbled.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringDecoder>

#include "core/ByteEscape.h"
#include "core/TextEncoding.h"

using namespace Qt::StringLiterals;

namespace {

// Gathers the answers of one kv::Utf8Check so that a single EXPECT_EQ compares them together.
// Check fills it from bytes fed whole or in two pieces. The first test compares it with a table of
// expected verdicts at every possible cut, and the second compares only its complete flag with
// Qt's decoder. The later tests go through the encoding and decoding functions directly and share
// no state with these.
struct Verdict {
  bool valid;
  bool complete;
  bool multiByte;
  bool onlyAscii;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Verdict; without it a failed comparison would print raw bytes.
void PrintTo(const Verdict& v, std::ostream* out) {
  *out << "{valid " << v.valid << ", complete " << v.complete << ", multiByte " << v.multiByte << ", onlyAscii "
       << v.onlyAscii << "}";
}

// A negative cut feeds everything at once; otherwise cut must lie in 0 to bytes.size(), and either
// piece may be empty.
Verdict Check(const QByteArray& bytes, qsizetype cut = -1) {
  kv::Utf8Check check;
  if (cut < 0) {
    check.feed(bytes.constData(), bytes.size());
  } else {
    check.feed(bytes.constData(), cut);
    check.feed(bytes.constData() + cut, bytes.size() - cut);
  }
  // The values are matched to the fields of Verdict by position, and as all four are bool a
  // swapped pair would still compile.
  return {check.valid(), check.validAndComplete(), check.multiByte(), check.onlyAscii()};
}

TEST(Utf8Check, FollowsTheRulesOfUtf8) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Verdict verdict;
  };
  // multiByte counts finished sequences only: "ab" with E4 B8 leaves it false, while C3 A9 sets it
  // and the bad D6 D0 after it does not clear it.
  const Case cases[] = {
      {"empty", "", {true, true, false, true}},
      {"ASCII longer than a word", "plain ASCII text, 8 bytes at a time\r\n", {true, true, false, true}},
      {"two bytes", "caf\xC3\xA9", {true, true, true, false}},
      {"three bytes", "\xE4\xB8\xAD\xE6\x96\x87", {true, true, true, false}},
      {"four bytes, the highest", "\xF4\x8F\xBF\xBF", {true, true, true, false}},
      {"cut short at the end", "ab\xE4\xB8", {true, false, false, false}},
      {"overlong two bytes", "\xC0\xAF", {false, false, false, false}},
      {"overlong three bytes", "\xE0\x9F\xBF", {false, false, false, false}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {false, false, false, false}},
      {"a surrogate", "\xED\xA0\x80", {false, false, false, false}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {false, false, false, false}},
      {"a lone continuation byte", "a\x80", {false, false, false, false}},
      {"code page 936", "\xD6\xD0\xCE\xC4", {false, false, false, false}},
      {"valid, then code page 936", "\xC3\xA9\xD6\xD0", {false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.bytes), c.verdict);
    // Both ends are included, so an empty first or last piece is tried too; for F4 8F BF BF the
    // cuts 1, 2 and 3 fall inside the character.
    for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) EXPECT_EQ(Check(c.bytes, cut), c.verdict) << "cut " << cut;
  }
}

// Random bytes, mostly from the ranges UTF-8 and code page 936 use, judged as Qt's decoder does.
TEST(Utf8Check, AgreesWithQtsDecoderOnRandomBytes) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  QRandomGenerator random(936);
  // Many of these sit on the edges of what may follow a lead byte: ED 9F BF is valid, but ED A0 80
  // is a surrogate.
  const uchar alphabet[] = {'a', '\n', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                            0xD6, 0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFE, 0xFF};
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    QByteArray bytes;
    const int size = int(random.bounded(1, 12));
    for (int i = 0; i < size; ++i) bytes += char(alphabet[random.bounded(int(sizeof alphabet))]);
    // Stateless makes a sequence cut short at the end an error instead of input to be continued,
    // which is why the result is compared with complete and not with valid.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString, so hasError() has to be asked
    // after this line.
    const QString text = decoder.decode(bytes);
    const bool qtValid = !decoder.hasError();
    // The upper bound is exclusive, hence the + 1 that lets the cut fall after the last byte.
    const qsizetype cut = random.bounded(int(bytes.size()) + 1);
    EXPECT_EQ(Check(bytes, cut).complete, qtValid) << bytes.toHex(' ').toStdString();
    valid += qtValid;
  }
  EXPECT_GT(valid, 100);  // the comparison saw both answers
}

TEST(EncodeText, WritesEachEncodingWithCrLf) {
  const QString text = QStringLiteral("中文\nab");
  EXPECT_EQ(kv::EncodeText(text, kv::TextEncoding::Cp936), QByteArray("\xD6\xD0\xCE\xC4\r\nab"));
  EXPECT_EQ(kv::EncodeText(text, kv::TextEncoding::Utf8), QByteArray("\xE4\xB8\xAD\xE6\x96\x87\r\nab"));
  EXPECT_EQ(kv::EncodeText(text, kv::TextEncoding::Utf8WithBom), QByteArray("\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\r\nab"));
  // Starting at -1 shows that the call really sets the count. D800 is followed by the high half of
  // the emoji's pair, so it stands alone and counts once, while the pair itself is not counted.
  qsizetype lone = -1;
  kv::EncodeText(QString(QChar(0xD800)) + QStringLiteral("😀"), kv::TextEncoding::Utf8, &lone);
  EXPECT_EQ(lone, 1);
}

// Bytes that are no UTF-8 are held one by one as escapes and written back as they were; a
// lone surrogate that is no escape is written as U+FFFD and counted.
TEST(Utf8Escapes, KeepEveryByteThatIsNoUtf8) {
  const auto esc = [](uchar byte) { return QString(QChar(kv::ByteEscape(byte))); };
  // Each rejected byte gets an escape of its own, not one for the sequence: E4 B8 becomes two.
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"valid, a mark first", "\xEF\xBB\xBF\xE4\xB8\xAD", QStringLiteral("\uFEFF中")},
      {"a stray continuation byte", "a\x80" "b", u"a"_s + esc(0x80) + u"b"_s},
      {"a sequence cut short", "\xE4\xB8", esc(0xE4) + esc(0xB8)},
      {"overlong", "\xC0\xAF", esc(0xC0) + esc(0xAF)},
      {"an encoded surrogate", "\xED\xA0\x80", esc(0xED) + esc(0xA0) + esc(0x80)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", esc(0xF4) + esc(0x90) + esc(0x80) + esc(0x80)},
      {"code page 936 between UTF-8", "\xE4\xB8\xAD\xD6\xD0\xF0\x9F\x98\x80", u"中"_s + esc(0xD6) + esc(0xD0) + u"😀"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv::DecodeUtf8(c.bytes), c.text);
    qsizetype unencodable = -1;
    EXPECT_EQ(kv::EncodeUtf8(c.text, &unencodable).toHex(' '), c.bytes.toHex(' '));
    EXPECT_EQ(unencodable, 0);
  }
  qsizetype unencodable = -1;
  // The escape between the two surrogates comes out as the plain byte FF and is not counted, which
  // leaves 2.
  EXPECT_EQ(kv::EncodeUtf8(QString(QChar(0xDFFF)) + esc(0xFF) + QChar(0xD800), &unencodable),
            QByteArray("\xEF\xBF\xBD\xFF\xEF\xBF\xBD"));
  EXPECT_EQ(unencodable, 2);
}

}  // namespace
