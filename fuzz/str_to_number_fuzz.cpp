// StrToFloat, StrToExtended and StrToInt on any text: never a crash, and either the exact error
// or the value that an independent reading (grammar below after the full-width forms' NFKC
// forms, glibc's correctly rounded strtold and strtoll) gives.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "core/Conversions.h"
#include "core/Errors.h"

using kvfuzz::Escaped;
using kvfuzz::Require;

namespace {

// ASCII digits only, where QChar::isDigit would take those of other scripts too. The char() casts
// below rely on it, since each accepted unit fits one byte.
bool Digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The text with each form of the Halfwidth and Fullwidth Forms block that stands for an ASCII
// character (U+FF01 to U+FF5E) replaced by its compatibility (NFKC) form, which the readers take.
QString AsciiForms(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
      out += QString(c).normalized(QString::NormalizationForm_KC);
    else
      out += c;
  }
  return out;
}

// blanks, sign, digits [. digits] (at least one digit or the point), [E|e [sign] digits], blanks.
// Gives the number in a form strtold reads, or nothing when the text is no number.
std::optional<std::string> FloatForm(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && text[i] == u' ') ++i;
  std::string out;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') out += '-';
    ++i;
  }
  std::string whole, fraction;
  bool point = false;
  while (i < n && Digit(text[i])) whole += char(text[i++].unicode());
  if (i < n && text[i] == u'.') {
    point = true;
    ++i;
    while (i < n && Digit(text[i])) fraction += char(text[i++].unicode());
  }
  // A lone point is a number: "." leaves both parts empty but sets point, and comes out as
  // "0.0e0". An empty text, a bare sign and "e5" end here.
  if (whole.empty() && fraction.empty() && !point) return std::nullopt;
  std::string exponent = "0";
  bool exponentNegative = false;
  if (i < n && (text[i] == u'E' || text[i] == u'e')) {
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) exponentNegative = text[i++] == u'-';
    std::string digits;
    while (i < n && Digit(text[i])) digits += char(text[i++].unicode());
    // An exponent mark without digits counts as exponent zero, so "1e" gives "1.0e0" and "1e+"
    // does too.
    if (!digits.empty()) exponent = digits;
  }
  while (i < n && text[i] == u' ') ++i;
  // Whatever the grammar left unread refuses the whole text: "1 2" stops at the 2. This also keeps
  // out the hexadecimal, "inf" and "nan" forms that strtold itself would accept.
  if (i != n) return std::nullopt;
  // Both parts and the exponent are always filled in, so strtold reads the string to its end:
  // "-.5E-3" becomes "-0.5e-3".
  out += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) + "e" +
         (exponentNegative ? "-" : "") + exponent;
  return out;
}

// blanks, then sign and decimal digits to the end, or "$", "x", "0x" and one to eight hex digits.
std::optional<std::int32_t> IntValue(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && text[i] == u' ') ++i;
  const QString rest = text.mid(i);
  // A prefix counts only directly after the blanks. In "-$1" none matches, and the decimal branch
  // below then refuses the "$".
  for (const QLatin1StringView prefix : {QLatin1StringView("$"), QLatin1StringView("x"), QLatin1StringView("0x")}) {
    if (!rest.startsWith(prefix, Qt::CaseInsensitive)) continue;
    const QString hex = rest.mid(prefix.size());
    if (hex.isEmpty() || hex.size() > 8) return std::nullopt;
    for (const QChar c : hex)
      if (!(Digit(c) || (c.unicode() >= 'a' && c.unicode() <= 'f') || (c.unicode() >= 'A' && c.unicode() <= 'F')))
        return std::nullopt;
    // Eight hex digits fill 32 bits exactly, and the cast keeps the bit pattern: "$FFFFFFFF" is -1
    // and "$80000000" is -2147483648.
    return static_cast<std::int32_t>(std::strtoul(hex.toLatin1().constData(), nullptr, 16));
  }
  qsizetype j = 0;
  if (j < rest.size() && (rest[j] == u'+' || rest[j] == u'-')) ++j;
  if (j == rest.size()) return std::nullopt;
  // Blanks after the digits are refused here, unlike in FloatForm.
  for (qsizetype k = j; k < rest.size(); ++k)
    if (!Digit(rest[k])) return std::nullopt;
  // strtoll sets errno only on failure, so an older ERANGE would otherwise be taken for this
  // call's.
  errno = 0;
  const long long v = std::strtoll(rest.toLatin1().constData(), nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// An x87 extended value has 10 significant bytes; the rest of the long double is padding that may
// differ between equal values. Comparing bytes also tells -0 from 0, which == does not.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

QString Show(long double v) {
  char buffer[64];
  // 21 significant digits are enough to tell any two neighbouring extended values apart in a
  // failure report.
  std::snprintf(buffer, sizeof buffer, "%.21Lg", v);
  return QString::fromLatin1(buffer);
}

void CheckFloat(const QString& text) {
  const QString invalid = QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value");
  const std::optional<std::string> form = FloatForm(AsciiForms(text));
  std::optional<long double> expected;
  if (form) {
    const long double v = std::strtold(form->c_str(), nullptr);
    if (!std::isinf(v)) expected = v;  // beyond the extended range: no number either
  }

  try {
    const long double got = kv::StrToExtended(text);
    Require(expected.has_value(), "StrToExtended accepts only numbers in the extended range", Escaped(text));
    Require(SameBits(got, *expected), "StrToExtended rounds like strtold",
            Escaped(text) + " got " + Show(got) + " expected " + Show(*expected));
  } catch (const kv::EConvertError& error) {
    Require(!expected.has_value(), "StrToExtended refuses only what is no number", Escaped(text));
    Require(error.message() == invalid, "conversion error message", Escaped(error.message()));
  }

  std::optional<double> expectedDouble;
  bool overflow = false;
  if (expected) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double wide = *expected;
    volatile double narrow = static_cast<double>(wide);
    overflow = std::fetestexcept(FE_OVERFLOW) != 0;
    expectedDouble = narrow;
  }
  try {
    const double got = kv::StrToFloat(text);
    Require(expectedDouble.has_value() && !overflow, "StrToFloat gives a value only for numbers in range",
            Escaped(text));
    Require(std::memcmp(&got, &*expectedDouble, sizeof got) == 0, "StrToFloat is the extended value as a double",
            Escaped(text));
  } catch (const kv::EConvertError& error) {
    Require(!expected.has_value(), "StrToFloat refuses only what is no number", Escaped(text));
    Require(error.message() == invalid, "conversion error message", Escaped(error.message()));
  } catch (const kv::EOverflow& error) {
    Require(overflow, "StrToFloat overflows only beyond the double range", Escaped(text));
    Require(error.message() == QStringLiteral("Floating point overflow"), "overflow message");
  }
}

void CheckInt(const QString& text) {
  const std::optional<std::int32_t> expected = IntValue(AsciiForms(text));
  try {
    const int got = kv::StrToInt(text);
    Require(expected.has_value(), "StrToInt accepts only integers", Escaped(text));
    Require(got == *expected, "StrToInt value", Escaped(text) + " got " + QString::number(got));
  } catch (const kv::EConvertError& error) {
    Require(!expected.has_value(), "StrToInt refuses only what is no integer", Escaped(text));
    Require(error.message() == QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"),
            "integer conversion error message", Escaped(error.message()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Invalid UTF-8 becomes U+FFFD, so every input yields some text, and both checks run on it.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  CheckFloat(text);
  CheckInt(text);
  return 0;
}
