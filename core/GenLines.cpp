/*
 * Produces the generators' lines one at a time and works out their total size beforehand.
 * AppendNext moves a source on by one line, while InnerBreaks, Chars and AsciiOnly leave its
 * position alone, so they can be asked at any point. Both constructors normalise line breaks
 * first, so the sizes are taken from the same text that AppendNext writes. AppendNext has no end
 * check of its own: the caller stops after Count() lines.
 */
#include "core/GenLines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

int TruncToInt32(double value) {
  // 2^63: from here on (and for NaN) the value has no 64-bit truncation.
  if (!(std::fabs(value) < 9223372036854775808.0)) return 0;
  const qint64 truncated = static_cast<qint64>(value);
  // Narrowing through unsigned types keeps the low 32 bits: 4294967297.0 gives 1 and 2147483648.0
  // gives -2147483648.
  return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(truncated)));
}

namespace {

// Without a division or a branch: Chars() of the string group counts the digits of every line.
int Digits(quint32 magnitude) {
  constexpr quint32 kNines[] = {9u, 99u, 999u, 9999u, 99999u, 999999u, 9999999u, 99999999u, 999999999u};
  int digits = 1;
  // Each threshold passed adds a digit: 1234 exceeds 9, 99 and 999, so 1 + 3 = 4; 0 exceeds none
  // and still counts one.
  for (const quint32 nines : kNines) digits += magnitude > nines;
  return digits;
}

// Digits of all of 0, 1, …, n together; 0 for n < 0.
qint64 DigitsUpTo(qint64 n) {
  qint64 total = 0;
  qint64 low = 0;
  qint64 high = 9;
  for (int digits = 1; low <= n; ++digits) {
    // One pass per digit length. For n = 12: 1 * 10 for 0 to 9, then 2 * 3 for 10 to 12, 16 in
    // all.
    total += digits * ((n < high ? n : high) - low + 1);
    low = high + 1;
    high = high * 10 + 9;
  }
  return total;
}

void AppendNumber(QString& out, qint32 value) {
  char buffer[12];
  char* end = buffer + sizeof buffer;
  char* p = end;
  // Negating as unsigned also holds for -2147483648, whose magnitude does not fit a qint32. With
  // its sign it takes 11 of the 12 bytes.
  quint32 magnitude = value < 0 ? 0u - static_cast<quint32>(value) : static_cast<quint32>(value);
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--p = '-';
  out.append(QLatin1String(p, end - p));
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

int DecimalLength(qint32 value) {
  const quint32 magnitude = value < 0 ? 0u - static_cast<quint32>(value) : static_cast<quint32>(value);
  return Digits(magnitude) + (value < 0 ? 1 : 0);
}

QString WithMemoLineBreaks(QString text) {
  // The pairs go first; otherwise the CR of a CR LF would become a second break.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

NumberSetLines::NumberSetLines(const QString& header, qint32 first, qint32 last, bool reversed)
    : header_(WithMemoLineBreaks(header)),
      first_(first),
      last_(last),
      reversed_(reversed),
      count_(first <= last ? qint64(last) - first + 1 : 0) {}

qint64 NumberSetLines::InnerBreaks() const { return count_ * header_.count(QLatin1Char('\n')); }

qint64 NumberSetLines::Chars() const {
  if (count_ == 0) return 0;
  qint64 digits = 0;
  // The non-negative part: 8 to 12 gives 16 - 8 = 8 digits. With first_ at or below 0 the
  // subtracted part is DigitsUpTo(-1), which is 0, so the digit of 0 itself is counted.
  if (last_ >= 0) digits += DigitsUpTo(last_) - DigitsUpTo(qint64(first_ > 0 ? first_ : 0) - 1);
  if (first_ < 0) {
    // -m for m from the smallest magnitude to the largest: a minus sign and m's digits.
    const qint64 largest = -qint64(first_);
    const qint64 smallest = last_ < 0 ? -qint64(last_) : 1;
    // For -12 to -9: 4 signs, plus 16 - 9 = 7 digits, gives 11.
    digits += (largest - smallest + 1) + DigitsUpTo(largest) - DigitsUpTo(smallest - 1);
  }
  return count_ * header_.size() + digits;
}

bool NumberSetLines::AsciiOnly() const { return IsAscii(header_); }

void NumberSetLines::AppendNext(QString& out) {
  // The counter runs over the count, so a range ending at a 32-bit limit ends as well.
  const qint64 value = reversed_ ? qint64(last_) - done_ : qint64(first_) + done_;
  ++done_;
  out.append(header_);
  AppendNumber(out, static_cast<qint32>(value));
}

// The counters read params_, not the moved-from argument; this relies on params_ being declared
// before them.
StringGroupLines::StringGroupLines(Params params)
    : params_(std::move(params)),
      suffix_(static_cast<quint32>(params_.suffix)),
      tail_(static_cast<quint32>(params_.tail)) {
  params_.repeated = WithMemoLineBreaks(params_.repeated);
}

qint64 StringGroupLines::InnerBreaks() const { return Count() * params_.repeated.count(QLatin1Char('\n')); }

qint64 StringGroupLines::Chars() const {
  const qint64 count = Count();
  quint32 suffix = static_cast<quint32>(params_.suffix);
  quint32 tail = static_cast<quint32>(params_.tail);
  const quint32 suffixInc = params_.growSuffix ? static_cast<quint32>(params_.suffixInc) : 0u;
  const quint32 tailInc = params_.growTail ? static_cast<quint32>(params_.tailInc) : 0u;
  qint64 digits = 0;
  // Steps copies of the counters just as AppendNext does, because a wrap changes the length
  // midway: 2147483647 plus 1 becomes -2147483648, 11 characters instead of 10.
  for (qint64 i = 0; i < count; ++i) {
    digits += DecimalLength(static_cast<qint32>(suffix)) + DecimalLength(static_cast<qint32>(tail));
    suffix += suffixInc;
    tail += tailInc;
  }
  return count * (params_.repeated.size() + 1) + digits;  // + 1: the tab
}

bool StringGroupLines::AsciiOnly() const { return IsAscii(params_.repeated); }

void StringGroupLines::AppendNext(QString& out) {
  out.append(params_.repeated);
  AppendNumber(out, static_cast<qint32>(suffix_));
  out.append(QLatin1Char('\t'));
  AppendNumber(out, static_cast<qint32>(tail_));
  // Unsigned arithmetic: the 32-bit wrap-around without undefined behaviour.
  if (params_.growSuffix) suffix_ += static_cast<quint32>(params_.suffixInc);
  if (params_.growTail) tail_ += static_cast<quint32>(params_.tailInc);
}

}  // namespace kv
