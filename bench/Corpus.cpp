/*
 * Builds benchmark text from seeded generators, so equal arguments give equal bytes. Tokens of
 * Chinese characters, numbers or ASCII words are strung into lines, and a token or line joins the
 * result only whole, which keeps two-byte characters uncut. The numbered and long-word texts use
 * no random data.
 */
#include "Corpus.h"

#include <QString>

#include "core/Cp936.h"
#include "platform/TextFile.h"

namespace kvbench {
namespace {

// A 64-bit xorshift generator: the seed must not be zero, because a zero state would stay zero.
class Random {
 public:
  explicit Random(quint64 seed) : state_(seed) {}
  quint32 Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return quint32(state_ >> 16);
  }
  int Below(int n) { return int(Next() % quint32(n)); }

 private:
  quint64 state_;
};

const char* const kAsciiWords[] = {"m", "kg", "F", "N", "v(m/s)", "E=", "PUSH", "R", "0x1F", "J",
                                   "Pa", "eV", "alpha", "sigma", "MeV", "mm", "W", "(A)", "t", "P"};

void AppendNumber(QByteArray& out, Random& random) {
  out += QByteArray::number(random.Below(100000));
  if (random.Below(2)) {
    out += '.';
    out += QByteArray::number(random.Below(1000000000));
  }
  if (random.Below(5) == 0) {
    out += 'E';
    out += QByteArray::number(random.Below(40) - 20);
  }
}

// Characters of GB2312's level 1 and 2 rows: every pair here is assigned.
void AppendHanzi(QByteArray& out, Random& random, int count) {
  for (int i = 0; i < count; ++i) {
    // Lead bytes run from 0xB0 to 0xD6 and trail bytes from 0xA1 to 0xFE; row 0xD7 is left out
    // because its last cells are unassigned.
    out += char(0xB0 + random.Below(0xD7 - 0xB0));
    out += char(0xA1 + random.Below(0xFF - 0xA1));
  }
}

void AppendToken(QByteArray& out, Random& random, Mix mix) {
  // The rest is halved between numbers and words: for Mixed, rolls 0 to 54 give Chinese, 55 to 76
  // a number and 77 to 99 a word.
  const int chinesePercent = mix == Mix::Mixed ? 55 : 6;
  const int roll = random.Below(100);
  if (roll < chinesePercent) {
    AppendHanzi(out, random, 2 + random.Below(5));
    if (random.Below(3) == 0) out += "\xA3\xBA";  // full-width colon
  } else if (roll < chinesePercent + (100 - chinesePercent) / 2) {
    AppendNumber(out, random);
  } else {
    out += kAsciiWords[random.Below(int(std::size(kAsciiWords)))];
  }
  out += ' ';
}

}  // namespace

QByteArray MakeCp936(qsizetype bytes, Mix mix, bool lineBreaks) {
  Random random(mix == Mix::Mixed ? 0x9E3779B97F4A7C15ull : 0xD1B54A32D192ED03ull);
  QByteArray out;
  out.reserve(bytes + 256);
  QByteArray line;
  if (!lineBreaks) {
    for (;;) {
      line.clear();
      AppendToken(line, random, mix);
      if (out.size() + line.size() > bytes) break;
      out += line;
    }
    return out;
  }
  for (;;) {
    line.clear();
    const int length = 20 + random.Below(90);
    while (line.size() < length) AppendToken(line, random, mix);
    line += "\r\n";
    // Dropping the line that would pass the limit can leave the result short of bytes, or empty
    // when not even one line fits.
    if (out.size() + line.size() > bytes) break;
    out += line;
  }
  return out;
}

QString MakeRecordLines(qsizetype lines) {
  QByteArray bytes;
  Random random(0x2545F4914F6CDD1Dull);
  QByteArray line;
  for (qsizetype i = 0; i < lines; ++i) {
    line.clear();
    const int length = 20 + random.Below(50);
    while (line.size() < length) AppendToken(line, random, Mix::Mixed);
    bytes += line;
    bytes += '\n';
  }
  return kv::DecodeCp936(bytes);
}

QByteArray MakeNumberedLines(qsizetype lines) {
  QByteArray bytes;
  // Five bytes of "line ", seven digits and CR LF make 14, enough for indexes up to 9,999,999.
  bytes.reserve(lines * 14);
  for (qsizetype i = 0; i < lines; ++i) {
    bytes += "line ";
    bytes += QByteArray::number(i);
    bytes += "\r\n";
  }
  return bytes;
}

QByteArray MakeLongWordsLine() {
  QByteArray bytes;
  // With its space a word takes 20,000 bytes, so 400 of them reach 8,000,000 exactly.
  const QByteArray word(19999, 'w');
  while (bytes.size() < 8'000'000) bytes += word + ' ';
  bytes.truncate(8'000'000);
  return bytes;
}

}  // namespace kvbench
