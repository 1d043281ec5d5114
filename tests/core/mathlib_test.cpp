// The mathematics library: error values, and the report of each error.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include <QStringList>

#include "core/MathLib.h"

namespace {

// Puts one table of calls through kv::Pow, kv::Sqrt and kv::Acos twice: once for the value and the
// error text, once for the floating-point flags left afterwards. The fixture registers itself as
// the reporter, so what a call reports during Evaluate lands in its list, which has to be emptied
// before each call whose reports are compared.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Fn { Pow, Sqrt, Acos };

struct Call {
  Fn fn;
  double x;
  double y;  // pow only
  double result;      // NaN: expect NaN; signs of zero and infinity are checked
  const char* box;    // nullptr: nothing reported
};

// The rows sit on the edges: 1.0000000000000002 is the next double above 1, and -0x1p-1074 the
// negative number nearest zero. 0.3333333333333333 is not exactly a third, so -8 to that power
// expects NaN, not -2.
const Call kCalls[] = {
    {Fn::Pow, 2, 10, 1024, nullptr},
    {Fn::Pow, -2, 3, -8, nullptr},
    {Fn::Pow, -2, -2, 0.25, nullptr},
    {Fn::Pow, 2, 0.5, 1.4142135623730951, nullptr},
    {Fn::Pow, 1, 0.3333333333333333, 1, nullptr},
    {Fn::Pow, 0, 0.3333333333333333, 0, nullptr},
    {Fn::Pow, -0.0, 3, -0.0, nullptr},
    {Fn::Pow, 0, 0, 1, nullptr},
    {Fn::Pow, kNaN, 0, 1, nullptr},
    {Fn::Pow, kNaN, 2, kNaN, nullptr},
    {Fn::Pow, 10, -400, 0, nullptr},  // underflow: silent
    {Fn::Pow, kInf, 2, kInf, nullptr},
    {Fn::Pow, -kInf, 3, -kInf, nullptr},
    {Fn::Pow, kInf, -1, 0, nullptr},
    {Fn::Pow, -8, 0.3333333333333333, kNaN, "pow: DOMAIN error"},
    {Fn::Pow, -1.00794, 0.3333333333333333, kNaN, "pow: DOMAIN error"},
    {Fn::Pow, -2, 0.5, kNaN, "pow: DOMAIN error"},
    {Fn::Pow, 0, -1, kInf, "pow: SING error"},
    {Fn::Pow, 0, -2, kInf, "pow: SING error"},
    {Fn::Pow, -0.0, -3, -kInf, "pow: SING error"},
    {Fn::Pow, 10, 400, kInf, "pow: OVERFLOW error"},
    {Fn::Pow, -10, 401, -kInf, "pow: OVERFLOW error"},
    {Fn::Pow, 2, kNaN, kInf, "pow: OVERFLOW error"},
    {Fn::Pow, 1, kNaN, kInf, "pow: OVERFLOW error"},
    {Fn::Pow, 2, kInf, kInf, "pow: OVERFLOW error"},
    {Fn::Pow, 2, -kInf, kInf, "pow: OVERFLOW error"},
    {Fn::Pow, kNaN, kNaN, kInf, "pow: OVERFLOW error"},
    {Fn::Sqrt, 4, 0, 2, nullptr},
    {Fn::Sqrt, 0.25, 0, 0.5, nullptr},
    {Fn::Sqrt, -0.0, 0, -0.0, nullptr},
    {Fn::Sqrt, kInf, 0, kInf, nullptr},
    {Fn::Sqrt, kNaN, 0, kNaN, nullptr},  // a NaN from an earlier step passes silently
    {Fn::Sqrt, -1, 0, kNaN, "sqrt: DOMAIN error"},
    {Fn::Sqrt, -0x1p-1074, 0, kNaN, "sqrt: DOMAIN error"},
    {Fn::Sqrt, -kInf, 0, kNaN, "sqrt: DOMAIN error"},
    {Fn::Acos, 1, 0, 0, nullptr},
    {Fn::Acos, -1, 0, 3.141592653589793, nullptr},
    {Fn::Acos, 0, 0, 1.5707963267948966, nullptr},
    {Fn::Acos, kNaN, 0, kNaN, nullptr},
    {Fn::Acos, 1.0000000000000002, 0, kNaN, "acos: DOMAIN error"},
    {Fn::Acos, -2, 0, kNaN, "acos: DOMAIN error"},
    {Fn::Acos, kInf, 0, kNaN, "acos: DOMAIN error"},
};

// y is ignored except for Pow. A new Fn needs its case here, or its rows would be compared with
// the 0 below.
double Evaluate(const Call& c) {
  switch (c.fn) {
    case Fn::Pow:
      return kv::Pow(c.x, c.y);
    case Fn::Sqrt:
      return kv::Sqrt(c.x);
    case Fn::Acos:
      return kv::Acos(c.x);
  }
  return 0;
}

// GoogleTest builds a new fixture object for each test, so TearDown must withdraw the pointer
// before that object is destroyed.
class MathLib : public ::testing::Test, public kv::MathErrorReporter {
 protected:
  void SetUp() override { kv::SetMathErrorReporter(this); }
  void TearDown() override { kv::SetMathErrorReporter(nullptr); }
  // Appends rather than overwrites, so a call that reports twice fails the comparison with a
  // one-entry list.
  void Report(const QString& text) override { reports << text; }

  QStringList reports;
};

TEST_F(MathLib, ResultsAndReports) {
  for (const Call& c : kCalls) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.fn) << "(" << c.x << ", " << c.y << ")");
    reports.clear();
    const double r = Evaluate(c);
    // NaN compares unequal even to itself, so it needs its own check; its sign is not looked at.
    if (std::isnan(c.result)) {
      EXPECT_TRUE(std::isnan(r)) << r;
    } else {
      EXPECT_EQ(r, c.result);
      // 0.0 == -0.0 holds, so only the sign bit tells them apart, as for Pow(-0.0, 3).
      EXPECT_EQ(std::signbit(r), std::signbit(c.result));
    }
    if (c.box) EXPECT_EQ(reports, QStringList{QString::fromLatin1(c.box)});
    else EXPECT_TRUE(reports.isEmpty()) << reports.join(u',').toStdString();
  }
}

TEST_F(MathLib, LeavesNoFpuFlagsBehind) {
  for (const Call& c : kCalls) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.fn) << "(" << c.x << ", " << c.y << ")");
    // Flags are sticky: without this, one raised by an earlier row would count against this call.
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double r = Evaluate(c);
    (void)r;
    // Inexact and underflow are left out, since rows such as Pow(2, 0.5) must round and Pow(10,
    // -400) underflows.
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  }
}

}  // namespace
