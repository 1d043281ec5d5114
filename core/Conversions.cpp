/*
 * Converts number text to binary values and back without the C library's locale-dependent
 * routines. Reading gathers decimal digits and a power of ten, turns them into an exact
 * big-integer ratio and rounds that once to the 64-bit significand. Writing goes the other way:
 * the exact binary value is scaled to an 18-digit integer, cut to 15 digits and laid out as fixed
 * or scientific text. Both directions share BigUInt and its division, whose remainder tells
 * whether anything non-zero lies below the last bit or digit kept.
 */
#include "core/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Errors.h"
#include "core/FloatMath.h"

namespace kv {
namespace {

// Unsigned big integer, little-endian 32-bit limbs; just what exact decimal <-> binary needs.
class BigUInt {
 public:
  BigUInt() = default;
  explicit BigUInt(std::uint64_t v) {
    while (v) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool isZero() const { return limbs_.empty(); }

  int bitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(limbs_.size() - 1) * 32 + (32 - __builtin_clz(limbs_.back()));
  }

  // The 64-bit product plus carry cannot overflow. On zero there is no limb to multiply, so add
  // simply becomes the first limb. A zero mul would leave zero limbs on top, which the other
  // methods do not expect.
  void mulAdd(std::uint32_t mul, std::uint32_t add) {
    std::uint64_t carry = add;
    for (auto& limb : limbs_) {
      const std::uint64_t t = std::uint64_t(limb) * mul + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void mulPow10(int n) {
    static constexpr std::uint32_t kPow10[] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
    // 10^9 is the largest power of ten that fits a 32-bit factor: n = 20 multiplies by 10^9 twice
    // and then by 10^2.
    for (; n >= 9; n -= 9) mulAdd(kPow10[9], 0);
    if (n > 0) mulAdd(kPow10[n], 0);
  }

  void shiftLeft(int bits) {
    if (limbs_.empty() || bits <= 0) return;
    const int words = bits / 32;
    const int rest = bits % 32;
    // Shifting a 32-bit limb by 32 is undefined, so a shift by whole words skips this loop. For 35
    // bits, rest is 3 and one zero limb goes in at the bottom.
    if (rest) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(words), 0u);
  }

  void shiftRight1() {
    std::uint32_t carry = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint32_t next = limbs_[i] & 1u;
      limbs_[i] = (limbs_[i] >> 1) | (carry << 31);
      carry = next;
    }
    trim();
  }

  // Bits [from, from + count) as an integer (count <= 64).
  std::uint64_t bits(int from, int count) const {
    std::uint64_t r = 0;
    for (int i = 0; i < count; ++i) {
      const int b = from + i;
      // Positions below 0 or above the top limb read as 0, so callers may ask for more bits than
      // the number has.
      if (b < 0) continue;
      const std::size_t w = static_cast<std::size_t>(b / 32);
      if (w < limbs_.size() && ((limbs_[w] >> (b % 32)) & 1u)) r |= std::uint64_t(1) << i;
    }
    return r;
  }

  bool anyBitBelow(int n) const {
    // Whole limbs are tested first, then the rest bit by bit: n = 70 checks limbs 0 and 1, then
    // bits 64 to 69.
    for (int i = 0; i < n / 32 && i < static_cast<int>(limbs_.size()); ++i)
      if (limbs_[static_cast<std::size_t>(i)]) return true;
    return bits(n / 32 * 32, n % 32) != 0;
  }

  friend int compare(const BigUInt& a, const BigUInt& b) {
    // More limbs means a larger number only because the top limb is never zero.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  // *this -= b, with *this >= b.
  void subtract(const BigUInt& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t t = std::int64_t(limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
      borrow = t < 0;
      if (t < 0) t += std::int64_t(1) << 32;
      limbs_[i] = static_cast<std::uint32_t>(t);
    }
    trim();
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  // Lowest limb first, with no zero limb on top, so zero is the empty vector. bitLength and
  // compare rely on this; subtract and shiftRight1 restore it through trim.
  std::vector<std::uint32_t> limbs_;
};

// Quotient of num / den when it is known to fit in 128 bits; num keeps the remainder.
unsigned __int128 DivideSmallQuotient(BigUInt& num, BigUInt den) {
  // Binary long division: den is lined up with the top bit of num and moved down one bit per step.
  // For 13 / 3 the lengths 4 and 2 give qbits = 3; 12 is subtracted once, 6 and 3 no longer fit,
  // leaving quotient 4 and remainder 1.
  const int qbits = num.bitLength() - den.bitLength() + 1;
  if (qbits <= 0) return 0;
  den.shiftLeft(qbits - 1);
  unsigned __int128 q = 0;
  for (int i = qbits - 1; i >= 0; --i) {
    if (compare(num, den) >= 0) {
      num.subtract(den);
      q |= static_cast<unsigned __int128>(1) << i;
    }
    den.shiftRight1();
  }
  return q;
}

// Extended-format limits: normal leading-bit exponents -16382..16383, denormal LSB 2^-16445.
constexpr int kExtMaxExp = 16383;
constexpr int kExtMinLsb = -16445;

using u128 = unsigned __int128;

int BitLength(u128 v) {
  // The count-leading-zeros builtins are undefined for 0, so each half is tested before it is
  // counted.
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi) return 128 - __builtin_clzll(hi);
  const auto lo = static_cast<std::uint64_t>(v);
  return lo ? 64 - __builtin_clzll(lo) : 0;
}

// (q + sticky) * 2^exp2, with sticky standing for a non-zero amount below the last bit of q,
// rounded to nearest-even in the extended format (denormals included). False on overflow.
bool RoundToExtended(u128 q, int exp2, bool sticky, long double* out) {
  *out = 0.0L;
  if (q == 0) return true;
  const int len = BitLength(q);
  const int lead = len - 1 + exp2;
  // The last place kept lies 63 bits below the leading bit, but never below the denormal limit;
  // this one max makes denormals lose precision gradually.
  const int lsb = std::max(lead - 63, kExtMinLsb);
  const int drop = lsb - exp2;
  u128 m = q;
  int mexp = exp2;
  // The value is less than half of the smallest place, so it rounds to 0, which counts as success.
  if (drop > len) return true;
  if (drop == len) {
    // In [half, one) of the last place: rounds up unless exactly half (ties to even 0).
    const bool exactHalf = q == (u128(1) << (len - 1)) && !sticky;
    m = exactHalf ? 0 : 1;
    mexp = lsb;
  } else if (drop > 0) {
    // rest holds the dropped bits and half is their midpoint. With drop = 2 and q ending in binary
    // 110, rest equals half and the kept part is odd, so it rounds up unless sticky had already
    // decided the same.
    const u128 half = u128(1) << (drop - 1);
    const u128 rest = q & ((half << 1) - 1);
    m = q >> drop;
    if (rest > half || (rest == half && (sticky || (m & 1)))) ++m;
    mexp = lsb;
  }
  if (m == 0) return true;
  if (BitLength(m) > 64) {  // rounding carried out of the significand
    m >>= 1;
    ++mexp;
  }
  // Checked after rounding, because a carry can lift a value just under the limit past it.
  if (BitLength(m) - 1 + mexp > kExtMaxExp) return false;
  *out = std::ldexp(static_cast<long double>(static_cast<std::uint64_t>(m)), mexp);
  return true;
}

[[noreturn]] void FloatError(const QString& text) {
  throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
}

[[noreturn]] void IntError(const QString& text) {
  throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
}

// QChar::isDigit also accepts digits of other scripts, which the callers' subtraction of '0' would
// turn into wrong values.
bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// An input method in full-width mode types "２．５Ｅ－３": the forms U+FF01 to U+FF5E read as
// the ASCII characters they stand for (their NFKC forms), the ideographic space and every other
// character as they are.
QString WithFullWidthAsAscii(const QString& typed) {
  // The two ranges run in parallel, so one offset serves them all: U+FF15 less 0xFEE0 is 0x35, the
  // digit 5.
  constexpr char16_t kFirst = 0xFF01, kLast = 0xFF5E, kToAscii = 0xFF01 - 0x21;
  QString text = typed;  // shared until a full-width form is found
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c >= kFirst && c <= kLast) text[i] = QChar(char16_t(c - kToAscii));
  }
  return text;
}

// Significant digits beyond this many are replaced by one sticky digit: every midpoint between
// two extended values has fewer significant digits, so the rounding cannot change.
constexpr int kMaxSignificantDigits = 12000;

// digits * 10^exp10 (digits without leading zeros, not empty) in the extended format.
bool DecimalToExtended(const std::vector<char>& digits, long long exp10, long double* out) {
  const long long count = static_cast<long long>(digits.size());
  const long long lead10 = count - 1 + exp10;  // value in [10^lead10, 10^(lead10+1))
  // These two exits settle values far outside the format and keep the powers of ten below to a
  // bounded size. Values near the limits pass on and are decided by RoundToExtended.
  if (lead10 > 4933) return false;
  if (lead10 < -4952) {
    *out = 0.0L;
    return true;
  }
  BigUInt num;
  std::size_t i = 0;
  while (i < digits.size()) {
    std::uint32_t chunk = 0;
    std::uint32_t mul = 1;
    // Nine digits at a time keep chunk and mul within 32 bits: 1234567890123 goes in as 123456789,
    // then as 123 with mul = 10^4 for its last four digits 0123.
    for (int k = 0; k < 9 && i < digits.size(); ++k, ++i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
      mul *= 10;
    }
    num.mulAdd(mul, chunk);
  }
  constexpr int kKeep = 66;  // significand, guard bit and one more
  if (exp10 >= 0) {
    num.mulPow10(static_cast<int>(exp10));
    const int len = num.bitLength();
    const int from = std::max(0, len - kKeep);
    const int count = len - from;
    // The top 66 bits are fetched in two pieces, since bits returns at most 64; whatever lies
    // below them only matters as the sticky flag.
    const u128 q = (u128(num.bits(from + 32, std::max(0, count - 32))) << 32) |
                   num.bits(from, std::min(count, 32));
    return RoundToExtended(q, from, num.anyBitBelow(from), out);
  }
  BigUInt den(1);
  den.mulPow10(static_cast<int>(-exp10));
  // Scales the ratio so that the quotient has 66 or 67 bits, enough for the significand and its
  // rounding. For 0.1, num = 1 has 1 bit and den = 10 has 4, so shift is 69 and the quotient
  // counts units of 2^-69.
  const int shift = kKeep - (num.bitLength() - den.bitLength());
  if (shift > 0)
    num.shiftLeft(shift);
  else
    den.shiftLeft(-shift);
  const u128 q = DivideSmallQuotient(num, den);
  return RoundToExtended(q, -shift, !num.isZero(), out);
}

}  // namespace

long double StrToExtended(const QString& typed) {
  const QString text = WithFullWidthAsAscii(typed);
  const int n = static_cast<int>(text.size());
  int p = 0;
  while (p < n && text[p] == QLatin1Char(' ')) ++p;
  bool negative = false;
  if (p < n && (text[p] == QLatin1Char('+') || text[p] == QLatin1Char('-'))) {
    negative = text[p] == QLatin1Char('-');
    ++p;
  }
  std::vector<char> digits;
  long long exp10 = 0;
  bool mantissa = false;
  bool truncated = false;
  auto takeDigit = [&](char d, bool fraction) {
    // Leading zeros are not stored, but after the point each still lowers the exponent: "0.05"
    // gives the digit 5 with exp10 = -2.
    if (digits.empty() && d == '0') {
      if (fraction) --exp10;
      return;
    }
    if (static_cast<int>(digits.size()) < kMaxSignificantDigits) {
      digits.push_back(d);
      if (fraction) --exp10;
    } else {
      truncated = truncated || d != '0';
      if (!fraction) ++exp10;
    }
  };
  for (; p < n && IsDigit(text[p]); ++p) {
    mantissa = true;
    takeDigit(static_cast<char>(text[p].unicode()), false);
  }
  if (p < n && text[p] == QLatin1Char('.')) {
    // The point alone satisfies the mantissa check, so "." reads as 0.
    mantissa = true;
    for (++p; p < n && IsDigit(text[p]); ++p) takeDigit(static_cast<char>(text[p].unicode()), true);
  }
  if (!mantissa) FloatError(typed);
  if (p < n && (text[p] == QLatin1Char('E') || text[p] == QLatin1Char('e'))) {
    ++p;
    bool expNegative = false;
    if (p < n && (text[p] == QLatin1Char('+') || text[p] == QLatin1Char('-'))) {
      expNegative = text[p] == QLatin1Char('-');
      ++p;
    }
    // Digits stop being added once e reaches 10^9, so a long exponent cannot overflow; it is all
    // still consumed.
    long long e = 0;
    for (; p < n && IsDigit(text[p]); ++p)
      if (e < 1000000000LL) e = e * 10 + (text[p].unicode() - '0');
    exp10 += expNegative ? -e : e;
  }
  while (p < n && text[p] == QLatin1Char(' ')) ++p;
  if (p != n) FloatError(typed);

  long double value = 0.0L;
  if (!digits.empty()) {
    if (truncated) {
      digits.push_back('1');
      --exp10;
    }
    // Trailing zeros move into the exponent to keep the big integers small: 1500 becomes the
    // digits 15 with exp10 = 2.
    while (digits.size() > 1 && digits.back() == '0') {
      digits.pop_back();
      ++exp10;
    }
    if (!DecimalToExtended(digits, exp10, &value)) FloatError(typed);
  }
  return negative ? -value : value;
}

double StrToFloat(const QString& text) { return StoreDouble(StrToExtended(text)); }

int StrToInt(const QString& typed) {
  const QString text = WithFullWidthAsAscii(typed);
  const int n = static_cast<int>(text.size());
  int p = 0;
  while (p < n && text[p] == QLatin1Char(' ')) ++p;
  auto isX = [&](int i) { return i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X')); };
  int hexStart = -1;
  if (p < n && text[p] == QLatin1Char('$'))
    hexStart = p + 1;
  else if (isX(p))
    hexStart = p + 1;
  else if (p + 1 < n && text[p] == QLatin1Char('0') && isX(p + 1))
    hexStart = p + 2;
  if (hexStart >= 0) {
    const int count = n - hexStart;
    // Nine digits would not fit the 32-bit value. Blanks at the end are counted here and then
    // rejected as digits, as in the decimal branch.
    if (count < 1 || count > 8) IntError(typed);
    std::uint32_t v = 0;
    for (int i = hexStart; i < n; ++i) {
      const char16_t c = text[i].unicode();
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        IntError(typed);
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    // The bits are taken as two's complement, so "$FFFFFFFF" gives -1.
    return static_cast<int>(v);
  }
  bool negative = false;
  if (p < n && (text[p] == QLatin1Char('+') || text[p] == QLatin1Char('-'))) {
    negative = text[p] == QLatin1Char('-');
    ++p;
  }
  if (p == n) IntError(typed);
  long long v = 0;
  for (; p < n; ++p) {
    if (!IsDigit(text[p])) IntError(typed);
    v = v * 10 + (text[p].unicode() - '0');
    // Testing after every digit keeps v far from overflow. The limit is one above the largest int
    // so that "-2147483648" passes; without the minus sign the check after the loop rejects it.
    if (v > 2147483648LL) IntError(typed);
  }
  if (negative) v = -v;
  if (v > 2147483647LL) IntError(typed);
  return static_cast<int>(v);
}

namespace {

// The exact value m * 2^exp2 (m != 0) rounded half-even to 18 significant digits:
// digits18 in [10^17, 10^18) and lead10 with value ~ digits18 * 10^(lead10 - 17).
void EighteenDigits(std::uint64_t m, int exp2, std::uint64_t* digits18, int* lead10) {
  constexpr std::uint64_t kLow = 100000000000000000ULL;  // 10^17
  constexpr std::uint64_t kHigh = kLow * 10;
  const int bitLen = 64 - __builtin_clzll(m);
  // Estimates the decimal exponent from the leading bit alone, using log10(2), and the loop
  // corrects it. For 10 the leading bit is 3, which gives lead = 0; q then comes out as 10^18, so
  // lead goes up to 1.
  int lead = static_cast<int>(std::floor((bitLen - 1 + exp2) * 0.30102999566398120));
  for (;;) {
    const int s = 17 - lead;  // scale by 10^s
    BigUInt num(m);
    BigUInt den(1);
    if (exp2 > 0) num.shiftLeft(exp2); else den.shiftLeft(-exp2);
    if (s > 0) num.mulPow10(s); else den.mulPow10(-s);
    auto q = static_cast<std::uint64_t>(DivideSmallQuotient(num, den));  // below 10^19
    if (q < kLow) {
      --lead;
      continue;
    }
    if (q >= kHigh) {
      ++lead;
      continue;
    }
    // num now holds the remainder, so twice it against den tells whether the part cut off is
    // below, at or above half.
    num.shiftLeft(1);
    const int c = compare(num, den);
    if (c > 0 || (c == 0 && (q & 1))) ++q;
    if (q == kHigh) {
      q = kLow;
      ++lead;
    }
    *digits18 = q;
    *lead10 = lead;
    return;
  }
}

QString FormatGeneral(bool negative, std::uint64_t m, int exp2) {
  std::uint64_t d18;
  int lead;
  EighteenDigits(m, exp2, &d18, &lead);
  constexpr std::uint64_t kTop15 = 1000000000000000ULL;  // 10^15
  // Drops the last three of the 18 digits and lets the 16th alone decide: 123456789012345678 gives
  // 123456789012345, and the following 6 raises it to 123456789012346.
  std::uint64_t t = d18 / 1000;
  if ((d18 / 100) % 10 >= 5) ++t;
  int e = lead + 1;  // value = 0.d1d2... * 10^e
  // Fifteen nines rounded up give a 16-digit number, so one digit is taken off and the exponent
  // rises instead.
  if (t == kTop15) {
    t /= 10;
    ++e;
  }
  QString digits = QString::number(t);
  while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  const int count = static_cast<int>(digits.size());
  QString out;
  if (negative) out += QLatin1Char('-');
  // The digits are placed by e: 1500 has digits 15 and e = 4, so two zeros are appended; 12.5 has
  // 125 and e = 2, so the point goes after 12; 0.05 has 5 and e = -1, so one zero follows the
  // point.
  if (e >= -3 && e <= 15) {
    if (e >= 1) {
      if (count <= e) {
        out += digits + QString(e - count, QLatin1Char('0'));
      } else {
        out += digits.left(e) + QLatin1Char('.') + digits.mid(e);
      }
    } else {
      out += QStringLiteral("0.") + QString(-e, QLatin1Char('0')) + digits;
    }
  } else {
    out += digits.left(1);
    if (count > 1) out += QLatin1Char('.') + digits.mid(1);
    out += QLatin1Char('E') + QString::number(e - 1);
  }
  return out;
}

}  // namespace

QString FloatToStr(long double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // Zero must leave here, since FormatGeneral counts the leading zeros of m and needs it non-zero.
  if (value == 0) return QStringLiteral("0");
  int exp;
  const long double frac = std::frexp(std::fabs(value), &exp);  // [0.5, 1)
  // Scaling by 2^64 makes the 64-bit significand a whole number with its top bit set, so the cast
  // loses nothing and the value is exactly m * 2^(exp - 64).
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 64));
  return FormatGeneral(std::signbit(value), m, exp - 64);
}

QString FloatToStr(double value) { return FloatToStr(static_cast<long double>(value)); }

QString IntToStr(qint64 value) { return QString::number(value); }

}  // namespace kv
