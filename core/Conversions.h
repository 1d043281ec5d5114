#pragma once
// Number text of the calculators: reading field texts as numbers and writing numbers back.
// Independent of the process locale: the decimal separator is always ".". The readers take the
// full-width forms an input method types ("２．５", "－３", "＄ＦＦ") as their ASCII
// characters; the error messages quote the text as typed.
#include <QString>
#include <QtGlobal>
#include <cfloat>

namespace kv {

// The calculators' extended intermediates are the x87 80-bit format; the conversions and the
// checked arithmetic round to its 64-bit significand.
static_assert(LDBL_MANT_DIG == 64,
              "long double must be the x87 80-bit extended format (64-bit significand)");

// Accepts: blanks (space only), optional sign, digits with an optional "." (at least one digit
// or the point), optional E/e with optional sign and digits (which may be missing), blanks.
// The value is rounded once to the extended format; a value beyond the extended range raises
// EConvertError "'<text>' is not a valid floating point value", a value below it gives 0.
long double StrToExtended(const QString& text);
// StrToExtended stored as a double: beyond the double range raises EOverflow, below the
// smallest normal gives a denormal or 0.
double StrToFloat(const QString& text);

// Leading blanks, optional sign, decimal digits, end of text; or "$", "x" or "0x" followed by
// one to eight hexadecimal digits (two's complement, no sign). Failure raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const QString& text);

// General format with 15 significant digits: the exact decimal expansion rounded to 18
// significant digits, then rounded up at the 16th digit when it is 5 or more, else cut.
// "NAN", "INF", "-INF"; zero of either sign "0"; fixed notation for 1E-4 <= |v| < 1E15,
// scientific otherwise ("1.5E-7", "1E15").
QString FloatToStr(double value);
QString FloatToStr(long double value);

QString IntToStr(qint64 value);

}  // namespace kv
