// Number text: reading field texts and writing numbers. Expected values were computed with
// exact rational arithmetic (correct rounding to the 64-bit significand, then to double; the
// 18-digit expansion with its 16th-digit rule), independently of this code.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Conversions.h"
#include "core/Errors.h"

namespace {

// Infinity can serve as the marker because the reader gives it for no accepted text: "inf" is
// refused and texts beyond the extended range raise an error. It carries no sign, so the row for
// -1E400 uses it as well.
constexpr double kOverflow = std::numeric_limits<double>::infinity();  // expect EOverflow

// Reads the text and hands back the wording of the conversion error, so that a test can compare
// whole messages. The float branch goes through StrToFloat, which also narrows to double. An
// exception that is not an EConvertError passes through to the calling test.
QString ConvertMessage(const QString& text, bool integer = false) {
  try {
    if (integer)
      kv::StrToInt(text);
    else
      kv::StrToFloat(text);
  } catch (const kv::EConvertError& e) {
    return e.message();
  }
  // The full-width test compares against this same literal to tell acceptance from refusal, so the
  // two have to stay equal.
  return QStringLiteral("<no error>");
}

// One text with both stages of its reading. The values are mostly integer significands with a
// power of two: 0.1 is 0xcccccccccccccccd * 2^-67 at 64 bits and 0x1999999999999a * 2^-56 at 53
// bits. Written this way, the expected value does not lean on the compiler's own decimal
// conversion.
struct FloatRead {
  const char* text;
  // Needs a long double with a 64-bit significand; a narrower type would round these literals
  // before the comparison.
  long double extended;
  double stored;  // kOverflow: storing raises EOverflow
};

// The rows around DBL_MAX show how the second rounding decides. Going to double drops the low 11
// bits, and half of that is 0x400. For 1.7976931348623158e308 the dropped bits are 0x3af, so it
// rounds down to DBL_MAX; for ...159e308 they are 0x7b1, so it rounds up to 2^1024 and overflows.
// The first rows fix the lenient side of the grammar: an exponent mark without digits is ignored,
// and a lone point is zero.
const FloatRead kFloatReads[] = {
    {" 2.5 ", 2.5L, 2.5},
    {"1E3", 1000.0L, 1000.0},
    {"1e", 1.0L, 1.0},
    {"1e-", 1.0L, 1.0},
    {"1E+2", 100.0L, 100.0},
    {".", 0.0L, 0.0},
    {"5.", 5.0L, 5.0},
    {".5", 0.5L, 0.5},
    {"+5", 5.0L, 5.0},
    {"   -1.5e-3   ", -0xc49ba5e353f7ced9p-73L, -0x189374bc6a7efap-62},
    {"00012.50", 12.5L, 12.5},
    {"0.1", 0xcccccccccccccccdp-67L, 0x1999999999999ap-56},
    {"0.333333333333333333333333", 0xaaaaaaaaaaaaaaabp-65L, 0x15555555555555p-54},
    {"123456789012345678901234567890", 0xc77487fb61b9f077p33L, 0x18ee90ff6c373ep44},
    {"1E400", 0xda763fc8cb9ff9e6p1265L, kOverflow},
    {"-1E400", -0xda763fc8cb9ff9e6p1265L, kOverflow},
    {"1e-400", 0x95fe7e07c91efafap-1392L, 0.0},
    {"1E-5000", 0.0L, 0.0},
    {"1.7976931348623157e308", 0xfffffffffffff7acp960L, DBL_MAX},
    {"1.7976931348623158e308", 0xfffffffffffffbafp960L, DBL_MAX},
    {"1.7976931348623159e308", 0xffffffffffffffb1p960L, kOverflow},
    {"4.9406564584124654E-324", 0xffffffffffffff64p-1138L, 0x1p-1074},
    {"2.4703282292062328E-324", 0x8000000000000127p-1138L, 0x1p-1074},
    {"2.2250738585072011e-308", 0xfffffffffffff6d5p-1086L, 0xfffffffffffffp-1074},
    {"1.18973149535723176505e4932", 0xffffffffffffffffp16320L, kOverflow},
    {"0.0000999999999999999912", 0xd1b71758e2195ffap-77L, 0x1a36e2eb1c432cp-66},
    // 1 + 2^-53 + 2^-80: rounds to the double midpoint 1 + 2^-53 at extended precision, which
    // then rounds to even; a single rounding to double would give 1 + 2^-52.
    {"1.00000000000000011102230328969626659539084168049072331996285356581211090087890625",
     0x8000000000000400p-63L, 1.0},
    // Random texts.
    {"-2.943648375689348581372836e27", -0x982edca32a26cb58p28L, -0x1305db946544d9p39},
    {"-56553.566e251", -0xc0d7c80dfd16b4aep786L, -0x181af901bfa2d7p797},
    {".3e-65", 0xa1c27a637fe5ad1ap-281L, 0x14384f4c6ffcb6p-270},
    {"91593.375235792469557", 0xb2e4b007b9f87903p-47L, 0x165c9600f73f0fp-36},
    {"-1.20e118", -0x9846c96001407fd5p329L, -0x1308d92c002810p340},
    {"-43794786.63144429e209", -0xcb442fec0aa74efep656L, -0x196885fd8154eap667},
    {"-628355.0986113082e-3511", -0xfb060d2af0b2a578p-11708L, -0.0},
    {"-922129198909182850140.2019e-1507", -0xb4c14826af901cd7p-5000L, -0.0},
    {"727547736.9769232", 0xad75fd63e85e8e2bp-34L, 0x15aebfac7d0bd2p-23},
    {"1.e-1298", 0x8cc88925e74352e3p-4375L, 0.0},
    {"3.e3183", 0x9ba460919ec0b6dcp10512L, kOverflow},
    {"50858423916.122054472e147", 0xed131cdc753d2702p460L, 0x1da2639b8ea7a5p471},
    {"-.01156281e116", -0xf06679cc328c0a2dp315L, -0x1e0ccf39865181p326},
    {"892399161946.8230813e218", 0xeb70f1636268a0abp700L, 0x1d6e1e2c6c4d14p711},
    {"384495.71e77", 0xa2231f3b9d1fe25cp211L, 0x144463e773a3fcp222},
    {"3536794437804.634e-2745", 0xfec0efa1b1f34bfdp-9141L, 0.0},
    {"218379.4438642750961216953194048362374171", 0xd542dc6845b459a3p-46L, 0x1aa85b8d08b68bp-35},
    {"-1256.5583094629428438", -0x9d11ddabce8c60fap-53L, -0x13a23bb579d18cp-42},
    {".34091686e156", 0xcb69f73358326d6ap453L, 0x196d3ee66b064ep464},
    {".4e-246", 0xb2fe3f0b8599ef08p-882L, 0x165fc7e170b33ep-871},
    {"835847490387345450298845520509.5532478021", 0xa8cc4d6cf39d0647p36L, 0x151989ad9e73a1p47},
    {"-25075.631e295", -0xbfb5ea907a3a2bbcp931L, -0x17f6bd520f4745p942},
};

TEST(StrToFloat, AcceptedTextsRoundOnceToExtendedThenToDouble) {
  for (const auto& row : kFloatReads) {
    SCOPED_TRACE(row.text);
    const QString text = QString::fromLatin1(row.text);
    // Compared for exact equality, since a tolerance would hide an error in the last bit. This
    // also holds for the overflow rows: 1E400 is finite as an extended value and fails only on the
    // way to double.
    EXPECT_EQ(kv::StrToExtended(text), row.extended);
    if (row.stored == kOverflow) {
      EXPECT_THROW(kv::StrToFloat(text), kv::EOverflow);
    } else {
      const double v = kv::StrToFloat(text);
      EXPECT_EQ(v, row.stored);
      // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign needs its own check. It matters for
      // rows such as -628355.0986113082e-3511, which underflow to -0.0.
      EXPECT_EQ(std::signbit(v), std::signbit(row.stored));
    }
  }
}

TEST(StrToFloat, SignOfZeroIsKept) {
  EXPECT_TRUE(std::signbit(kv::StrToFloat("-0")));
  // A sign before a lone point counts too, although there is no digit at all.
  EXPECT_TRUE(std::signbit(kv::StrToFloat("-.")));
  EXPECT_FALSE(std::signbit(kv::StrToFloat("0e5")));
}

TEST(StrToFloat, RejectsEverythingOutsideTheGrammarWithTheTextAsTyped) {
  // Only the plain space is skipped at the ends; tabs, the no-break space and the ideographic
  // space are refused. The range limit is tight: 1.18973149535723176505e4932 is accepted in the
  // table above, while the slightly larger 1.189731495357231765053512E+4932 is refused here.
  const QString rejected[] = {
      "",      " ",     "-",      "+",      "E5",     "e",        "-e5",    "1 2",   "2,5",
      "1,000", "\t1",   "1\t",    "1e5.5",  "1..2",   "1.2.3",    "--1",    "+-1",   "1e++2",
      "1 e5",  "1E 5",  "0x10",   "$10",    "inf",    "NAN",      "1f",     "1d",    "- 1",
      QString::fromUtf8("\u00a01"), QString::fromUtf8("1\u3000"),
      QString::fromUtf8("٣"), QStringLiteral("1") + QChar(0) + QStringLiteral("2"),
      // Beyond the extended range: the same error as malformed text.
      "1E5000", "-1e4933", "1.189731495357231765053512E+4932", "1e99999999999999999999",
  };
  for (const QString& text : rejected) {
    SCOPED_TRACE(text.toStdString());
    // The text is joined in as a QString, so the one with a NUL inside is compared to its full
    // length.
    EXPECT_EQ(ConvertMessage(text), QLatin1Char('\'') + text + "' is not a valid floating point value");
  }
  EXPECT_EQ(ConvertMessage(""), "'' is not a valid floating point value");
  // Spaces that the reader would skip still appear in the quoted text.
  EXPECT_EQ(ConvertMessage(" 2,5 "), "' 2,5 ' is not a valid floating point value");
}

// These exponents do not fit a 64-bit integer, so a reader that let them wrap would give a wrong
// value. A zero mantissa stays zero under any exponent, whereas 1e99999999999999999999 is refused
// above.
TEST(StrToFloat, HugeAndTinyExponentsSaturate) {
  EXPECT_EQ(kv::StrToFloat("1e-99999999999999999999"), 0.0);
  EXPECT_EQ(kv::StrToFloat("0e99999999999999999999"), 0.0);
  // The single 1 stands at 10^-30, and the exponent brings it back to exactly 1.
  EXPECT_EQ(kv::StrToFloat("0.000000000000000000000000000001e30"), 1.0);
}

// The exact decimal text of m * 2^-e (m < 2^e): "0." and the e digits of m * 5^e.
QString ExactBinaryFraction(unsigned m, int e) {
  // Uses m / 2^e = m * 5^e / 10^e, so multiplying by 5 e times gives the decimal digits without
  // any rounding. For m = 3 and e = 2 that is 75, hence "0.75".
  std::vector<std::uint32_t> limbs{m};  // base 10^9, little-endian
  for (int k = 0; k < e; ++k) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      // The product needs 64 bits: a limb below 10^9 times 5, plus a carry of at most 4, can reach
      // 4999999999.
      const std::uint64_t t = std::uint64_t(limb) * 5 + carry;
      limb = static_cast<std::uint32_t>(t % 1000000000);
      carry = t / 1000000000;
    }
    // A limb is added only for a non-zero carry, so the top limb is never a padding zero and can
    // be printed at its natural width.
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  QString s = QString::number(limbs.back());
  // Lower limbs are padded to nine digits, as their leading zeros are part of the number: limbs
  // {5, 12} give "12000000005". The test comes before the decrement, so the unsigned index starts
  // one below the top limb and ends without using a wrapped value.
  for (std::size_t i = limbs.size() - 1; i-- > 0;) s += QString::number(limbs[i]).rightJustified(9, '0');
  // Padding to e digits restores the zeros after the point: for 1 / 2^4 the product is 625 and the
  // result "0.0625". As m < 2^e, there are never more than e digits.
  return "0." + s.rightJustified(e, '0');
}

TEST(StrToFloat, LongDigitStringsRoundExactly) {
  // The midpoint between 1 and the next extended value rounds to even; any non-zero digit
  // after it, however far, rounds up.
  const QString mid = "1.0000000000000000000542101086242752217003726400434970855712890625";
  // Longer than the 16446 digits of the exact expansions below, so a reader that keeps a fixed
  // number of digits and drops the rest is caught by the digit that follows.
  const QString zeros(20000, QLatin1Char('0'));
  EXPECT_EQ(kv::StrToExtended(mid), 1.0L);
  EXPECT_EQ(kv::StrToExtended(mid + zeros), 1.0L);
  // The last digit is 20000 places further on, yet it alone moves the result from a tie to the
  // next value up.
  EXPECT_EQ(kv::StrToExtended(mid + zeros + "1"), 1.0L + 0x1p-63L);
  // The midpoint below 1 ties to the even neighbour 1; just under it, 1 - 2^-64.
  EXPECT_EQ(kv::StrToExtended("0.99999999999999999997289494568786238914981367997825145721435546875" + zeros),
            1.0L);
  EXPECT_EQ(kv::StrToExtended("0.9999999999999999999728949456"), 1.0L - 0x1p-64L);
  // Leading and trailing zeros of any length.
  EXPECT_EQ(kv::StrToExtended(zeros + "1." + zeros + "e-3"), 0x83126e978d4fdf3bp-73L);
  // The exponent by itself is far beyond the extended range; only together with the position of
  // the first non-zero digit does it give 1. The range therefore has to be judged on the combined
  // value.
  EXPECT_EQ(kv::StrToExtended("0." + zeros + "1e20001"), 1.0L);

  // Half, one and a half and two and a half of the smallest extended denormal: ties to even.
  const QString half = ExactBinaryFraction(1, 16446);
  // The smallest extended denormal is 2^-16445, so over 2^16446 the numerators 1, 3 and 5 stand
  // for 0.5, 1.5 and 2.5 of it.
  const QString threeHalves = ExactBinaryFraction(3, 16446);
  const QString fiveHalves = ExactBinaryFraction(5, 16446);
  // A tie between 0 and 1 goes to 0; the ties at 1.5 and 2.5 both go to 2, one upwards and one
  // downwards.
  EXPECT_EQ(kv::StrToExtended(half), 0.0L);
  // One more digit at the end puts the value just above the tie, so it rounds up to one unit.
  EXPECT_EQ(kv::StrToExtended(half + "1"), 0x1p-16445L);
  EXPECT_EQ(kv::StrToExtended(threeHalves), 0x2p-16445L);
  EXPECT_EQ(kv::StrToExtended(fiveHalves), 0x2p-16445L);
  EXPECT_EQ(kv::StrToExtended(fiveHalves + zeros + "3"), 0x3p-16445L);
  // Two units of 2^-16445 are far below the smallest double, 2^-1074. Underflow gives zero, not an
  // error.
  EXPECT_EQ(kv::StrToFloat(fiveHalves), 0.0);

  // A mantissa of 100000 digits with its exponent.
  EXPECT_EQ(kv::StrToFloat("1" + QString(99999, '0') + "e-99999"), 1.0);
  // The digits are worth 0.25 * 10^-99999, and the exponent of 100000 makes that 2.5.
  EXPECT_EQ(kv::StrToFloat("." + QString(99999, '0') + "25e100000"), 2.5);
}

struct IntRead {
  const char* text;
  int value;
};

TEST(StrToInt, AcceptedTexts) {
  // Decimal texts are held to the signed range, but hexadecimal ones fill the 32-bit pattern:
  // $80000000 is the smallest int and $FFFFFFFF is -1. That smallest value is written as
  // -2147483647 - 1 because 2147483648 does not fit an int literal.
  const IntRead accepted[] = {
      {"0", 0},
      {"123", 123},
      {"+7", 7},
      {"-7", -7},
      {"   42", 42},
      {"007", 7},
      {"000000000000000000001", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FF", 255},
      {"$ff", 255},
      {"x1A", 26},
      {"X1a", 26},
      {"0x1a", 26},
      {"0X10", 16},
      {"  $10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"0x0000000F", 15},
  };
  for (const auto& row : accepted) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(kv::StrToInt(QString::fromLatin1(row.text)), row.value);
  }
}

TEST(StrToInt, RejectedTexts) {
  // Stricter than the float reader: spaces are skipped in front but refused behind. A sign does
  // not combine with a hexadecimal prefix, a prefix needs digits after it, only a single zero may
  // precede the x, and nine significant hexadecimal digits exceed 32 bits.
  const QString rejected[] = {
      "",      " ",        "-",           "+",           "2147483648", "-2147483649",
      "99999999999999999999", "5 ",   "1 2",         "1.0",         "1e3",        "-$10",
      "+$1",   "$",        "0x",          "x",           "$123456789", "0x-1",
      "$G",    "$1 ",      "\t5",         "0 x1", "00x1",
  };
  for (const QString& text : rejected) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(ConvertMessage(text, true), QLatin1Char('\'') + text + "' is not a valid integer value");
  }
}

// Full-width forms, as an input method types them in full-width mode, read as their ASCII forms
// under the same rules; a rejected text is quoted as typed. The ideographic space is no blank.
TEST(StrToFloatAndStrToInt, FullWidthFormsReadAsTheirAsciiForms) {
  // Holds no expected result: each typed text is held to whatever its ASCII form gives, be it a
  // value or an error.
  struct Case {
    const char* typed;
    const char* ascii;
    bool integer;
  };
  const Case cases[] = {
      {"２．５", "2.5", false},
      {"－１．５Ｅ－３", "-1.5E-3", false},
      {"  ＋．５ｅ＋２ ", "  +.5e+2 ", false},
      {"1２.５", "12.5", false},
      {"１ｅ", "1e", false},
      {"１Ｅ５０００", "1E5000", false},
      {"２，５", "2,5", false},
      {"１ ２", "1 2", false},
      {"１\u3000", "1\u3000", false},
      {"－２１４７４８３６４８", "-2147483648", true},
      {"＄ＦＦ", "$FF", true},
      {"０ｘ１ａ", "0x1a", true},
      {"１．０", "1.0", true},
      {"\u3000５", "\u30005", true},
  };
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf8(c.typed), ascii = QString::fromUtf8(c.ascii);
    SCOPED_TRACE(c.typed);
    const QString asciiMessage = ConvertMessage(ascii, c.integer);
    if (asciiMessage == QStringLiteral("<no error>")) {
      EXPECT_EQ(ConvertMessage(typed, c.integer), asciiMessage);
      if (c.integer) {
        EXPECT_EQ(kv::StrToInt(typed), kv::StrToInt(ascii));
      } else {
        // Compared as extended values, so a difference that rounding to double would swallow still
        // shows.
        EXPECT_EQ(kv::StrToExtended(typed), kv::StrToExtended(ascii));
      }
    } else {
      // Swaps the quoted part of the message: "'2,5' is not ..." becomes "'２，５' is not ...". This
      // works because none of the refused ASCII forms occurs in the fixed wording. The copy is
      // needed as replace changes the string in place.
      EXPECT_EQ(ConvertMessage(typed, c.integer), QString(asciiMessage).replace(ascii, typed));
    }
  }
}

// A long double holds every double exactly, so the same row type serves both tables.
struct Written {
  long double value;
  const char* text;
};

// The flag picks the FloatToStr overload by argument type. Narrowing loses nothing for the table
// of doubles, whose values were doubles before they were widened.
void ExpectWritten(const Written* rows, std::size_t count, bool asDouble) {
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].text);
    const QString got = asDouble ? kv::FloatToStr(static_cast<double>(rows[i].value))
                                 : kv::FloatToStr(rows[i].value);
    EXPECT_EQ(got, QString::fromLatin1(rows[i].text));
  }
}

TEST(FloatToStr, Doubles) {
  // At most 15 significant digits are written, without trailing zeros, and negative zero loses its
  // sign. Plain notation runs from 0.0001 up to 15 digits before the point; outside that an
  // exponent is used. The choice follows the rounded value: 999999999999999.9 becomes 1E15, and
  // the double just below 0.0001 is still written as 0.0001.
  const Written rows[] = {
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {0.0, "0"},
      {-0.0, "0"},
      {1000.0, "1000"},
      {1e-4, "0.0001"},
      {1e-5, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {-2.5e20, "-2.5E20"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {1.0, "1"},
      {-1.0, "-1"},
      {0.5, "0.5"},
      {100.0, "100"},
      {1e14, "100000000000000"},
      {123456.789, "123456.789"},
      {0.00012345, "0.00012345"},
      {999999999999999.9, "1E15"},              // rounds up into the next decade
      {0x1.a36e2eb1c432cp-14, "0.0001"},        // the double below 1E-4 rounds up to it
      {9.99999999999999e-5, "9.99999999999999E-5"},
      {0x1p-1074, "4.94065645841247E-324"},
      {DBL_MAX, "1.79769313486232E308"},
      {-DBL_MIN, "-2.2250738585072E-308"},
      // The 16th digit decides alone: a tie there rounds up (not to even) ...
      {1234567890123445.0, "1.23456789012345E15"},
      {49945992948540.25, "49945992948540.3"},
      {776272608399360.5, "776272608399361"},
      // ... and the 18-digit expansion may carry into it (…1569499969… -> …15695 -> …157).
      {0x1.a4eebf971416fp+33, "14124154670.157"},
      {0x1.a6a261627d832p+64, "3.04540107058732E19"},
      // Random doubles.
      {0x1.ee5843a292008p+32, "8293729186.57032"},
      {-0x1.278a569ed5752p-143, "-1.03535071639447E-43"},
      {-0x1.e97f2a0828d5ap+102, "-9.6954817197848E30"},
      {0x1.0b1998685e58dp-13, "0.000127363196280855"},
      {-0x1.f92dd822f4780p+1004, "-3.38314832229644E302"},
      {-0x1.b2becadf80e88p+764, "-1.64782694714565E230"},
      {0x1.e39ca4528e5dep+18, "495218.567538826"},
      {0x1.e3d467f200b9cp+831, "2.70631886885096E250"},
      {0x1.45946ba2c85a0p-118, "3.82717177312541E-36"},
      {0x1.438e3e500478fp+26, "84818169.250273"},
      {-0x1.747f7d70f3c70p-368, "-2.42016839268176E-111"},
      {-0x1.84973a3d6addap-919, "-3.42520412440789E-277"},
      {0x1.f5bcc1dc50c7dp-11, "0.00095698801627754"},
      {-0x1.19d405ea459e9p-498, "-1.34526134851682E-150"},
      {-0x1.692e9ddc471f4p-878, "-7.0008384484812E-265"},
      {0x1.0bff933c41900p+26, "70254156.9415016"},
      {-0x1.7384c9beddab0p-643, "-3.97606527064681E-194"},
      {-0x1.6c16a79b2adb8p+451, "-8.26980053787931E135"},
      {0x1.3c3a0c513828bp+6, "79.0566876116301"},
      {0x1.b9832a4a21e09p+644, "1.2589837142927E194"},
      {-0x1.e5bdbb9597b93p+306, "-2.4736804615438E92"},
      {0x1.4fd37e049387ep-11, "0.00064053753210104"},
      {0x1.44c3004bdbd98p+0, "1.26860048152944"},
      {-0x1.7c897dbd6a14fp-923, "-2.09638484923392E-278"},
  };
  ExpectWritten(rows, std::size(rows), true);
}

TEST(FloatToStr, ExtendedValues) {
  // The extra precision adds no digits, the limit of 15 stays. What the wider type adds is range,
  // with exponents of four digits down to the smallest denormal.
  const Written rows[] = {
      {1.0L / 3.0L, "0.333333333333333"},
      {2.0L / 3.0L, "0.666666666666667"},
      {0x8000000000000000p-63L, "1"},
      {0xda763fc8cb9ff9e6p1265L, "1E400"},
      {LDBL_MAX, "1.18973149535723E4932"},
      {-LDBL_MAX, "-1.18973149535723E4932"},
      {0x1p-16445L, "3.64519953188247E-4951"},
      {-0.0L, "0"},
      {100000000000000000.5L, "1E17"},
      {0xed5f45d4e6905e5ap7044L, "4.87976597734315E2139"},
      {0xe5040e93b5e9b156p-2347L, "5.01355137352731E-688"},
      {0xc0e53bc929ec4d28p-11433L, "2.9313069651163E-3423"},
      {0x83c1abfc3057beeap9884L, "2.27996956798289E2994"},
      {0xc515645503fd4e06p-14420L, "1.99431008723622E-4322"},
      {0xd58eec031b694fafp-11071L, "3.04869650891636E-3314"},
      {0xbab7b586f9e124ecp-8595L, "5.97107207506777E-2569"},
      {0x841a2c64e506251ep-7436L, "3.30782238073557E-2220"},
  };
  // Passing true here would narrow the values first, and 1E400 would no longer be finite.
  ExpectWritten(rows, std::size(rows), false);
  EXPECT_EQ(kv::FloatToStr(1e4000L), "1E4000");
}

TEST(IntToStr, DecimalDigits) {
  EXPECT_EQ(kv::IntToStr(0), "0");
  EXPECT_EQ(kv::IntToStr(17), "17");
  EXPECT_EQ(kv::IntToStr(-5), "-5");
  EXPECT_EQ(kv::IntToStr(-2147483647 - 1), "-2147483648");
  // The smallest 64-bit value has no positive counterpart in its own type, so code that negates
  // first and then writes digits would overflow here.
  EXPECT_EQ(kv::IntToStr(std::numeric_limits<qint64>::min()), "-9223372036854775808");
}

}  // namespace
