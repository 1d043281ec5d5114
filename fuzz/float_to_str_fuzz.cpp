// FloatToStr on every double and every extended value: the text has the general format's
// grammar and holds the value rounded to 15 significant digits, found here from the exact
// decimal expansion that glibc's printf gives.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/Conversions.h"

using kvfuzz::Require;

namespace {

bool Digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// "NAN", "INF", "-INF", "0"; otherwise [-] then fixed notation without trailing zeros
// (d...[.d...] or 0.d...) or d[.d...]E[-]n; at most 15 significant digits.
bool GeneralFormat(const QString& text) {
  if (text == u"NAN" || text == u"INF" || text == u"-INF" || text == u"0") return true;
  qsizetype i = text.startsWith(u'-') ? 1 : 0;
  const qsizetype e = text.indexOf(u'E');
  const QString mantissa = text.mid(i, e < 0 ? -1 : e - i);
  const qsizetype point = mantissa.indexOf(u'.');
  const QString whole = point < 0 ? mantissa : mantissa.left(point);
  const QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);
  for (const QString& part : {whole, fraction})
    for (const QChar c : part)
      if (!Digit(c)) return false;
  if (whole.isEmpty() || (point >= 0 && (fraction.isEmpty() || fraction.endsWith(u'0')))) return false;
  QString significant = whole + fraction;
  while (significant.startsWith(u'0')) significant.remove(0, 1);
  while (significant.endsWith(u'0')) significant.chop(1);
  if (significant.isEmpty() || significant.size() > 15) return false;
  if (e < 0) return whole == u"0" ? point >= 0 : !whole.startsWith(u'0');
  // Scientific: one leading digit, an exponent outside the fixed range, no "+", no leading zero.
  if (whole.size() != 1 || whole == u"0") return false;
  QString exponent = text.mid(e + 1);
  if (exponent.startsWith(u'-')) exponent.remove(0, 1);
  if (exponent.isEmpty() || exponent.startsWith(u'0')) return false;
  for (const QChar c : exponent)
    if (!Digit(c)) return false;
  const int n = text.mid(e + 1).toInt();
  return n < -4 || n > 14;
}

// The text for significant digits (no trailing zeros, first not 0) with value 0.digits * 10^E.
QString Written(bool negative, const std::string& digits, int E) {
  QString out = negative ? QStringLiteral("-") : QString();
  const int n = int(digits.size());
  const QString d = QString::fromLatin1(digits.c_str());
  if (E >= -3 && E <= 15) {
    if (E <= 0) return out + "0." + QString(-E, u'0') + d;
    if (n <= E) return out + d + QString(E - n, u'0');
    return out + d.left(E) + "." + d.mid(E);
  }
  out += d.left(1);
  if (n > 1) out += "." + d.mid(1);
  return out + "E" + QString::number(E - 1);
}

// The two candidates for |v| (finite, non-zero): 15 digits cut, and rounded up. Exactly half a
// unit or more must round up and less than 0.4995 of a unit must be cut; in between either
// answer is right, since the digits are first taken to 18 places.
void CheckValue(long double v) {
  const QString text = kv::FloatToStr(v);
  Require(GeneralFormat(text), "general format grammar", text);
  if (std::isnan(v)) return Require(text == u"NAN", "NaN is NAN", text);
  if (std::isinf(v)) return Require(text == (v < 0 ? u"-INF" : u"INF"), "infinity", text);
  if (v == 0) return Require(text == u"0", "zero of either sign is 0", text);

  // Exactly: 64 significand bits and at most 16445 binary places give fewer than 11520 digits.
  static std::vector<char> buffer(12000);
  const int written = std::snprintf(buffer.data(), buffer.size(), "%.11700Le", std::fabs(v));
  Require(written > 0 && written < int(buffer.size()), "exact expansion fits");
  const std::string expansion(buffer.data(), std::size_t(written));
  const std::size_t ePos = expansion.find('e');
  std::string digits = expansion.substr(0, 1) + expansion.substr(2, ePos - 2);
  const int E = std::stoi(expansion.substr(ePos + 1)) + 1;
  Require(digits.find_first_not_of('0', 11600) == std::string::npos, "exact expansion ends in zeros");

  std::string cut = digits.substr(0, 15);
  const std::string rest = digits.substr(15);  // the remainder, in units of the 15th digit: 0.rest
  std::string up = cut;
  int upE = E;
  int i = 14;
  for (; i >= 0 && up[std::size_t(i)] == '9'; --i) up[std::size_t(i)] = '0';
  if (i < 0) {
    up = "1" + up.substr(0, 14);
    ++upE;
  } else {
    ++up[std::size_t(i)];
  }
  auto trimmed = [](std::string s) {
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    return s;
  };
  const bool atLeastHalf = rest.compare(0, 1, "5") >= 0;
  const bool belowWindow = rest.compare(0, 4, "4995") < 0;
  const QString cutText = Written(std::signbit(v), trimmed(cut), E);
  const QString upText = Written(std::signbit(v), trimmed(up), upE);
  const QString detail = text + " for " + QString::fromLatin1(expansion.substr(0, 40).c_str()) + "... cut " +
                         cutText + " up " + upText;
  if (atLeastHalf)
    Require(text == upText, "half a unit or more rounds up", detail);
  else if (belowWindow)
    Require(text == cutText, "less than half a unit is cut", detail);
  else
    Require(text == cutText || text == upText, "15-digit rounding", detail);
}

// Every value the FPU holds: the explicit integer bit follows the exponent.
long double Extended(const std::uint8_t* bytes) {
  std::uint64_t significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  const std::uint64_t integerBit = std::uint64_t(1) << 63;
  if ((signExponent & 0x7FFF) == 0)
    significand &= ~integerBit;
  else
    significand |= integerBit;
  long double v = 0;
  std::memcpy(&v, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &signExponent, 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    CheckValue(d);
  }
  if (size >= 10) CheckValue(Extended(data));
  return 0;
}
