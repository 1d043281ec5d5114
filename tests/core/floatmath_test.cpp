// Checked extended arithmetic: each fault raises at its step, whatever the optimiser folds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "core/Errors.h"
#include "core/FloatMath.h"

namespace {

using kv::Ext;

// Both constants are long double, so a row built from them holds an extended operand from the
// start, with no conversion from double in between.
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// None stands for a step that ran to its end, which lets a table hold faulting and faultless rows
// side by side.
enum class Fault { None, ZeroDivide, InvalidOp, Overflow };

// Runs the step and turns the exception it raises into a value a table can hold. The message is
// compared on the way, so a fault of the right kind with the wrong text still fails the test. An
// exception of another type is not caught here and ends the calling test as a failure.
Fault FaultOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const kv::EZeroDivide& e) {
    EXPECT_EQ(e.message(), "Floating point division by zero");
    return Fault::ZeroDivide;
  } catch (const kv::EInvalidOp& e) {
    EXPECT_EQ(e.message(), "Invalid floating point operation");
    return Fault::InvalidOp;
  } catch (const kv::EOverflow& e) {
    EXPECT_EQ(e.message(), "Floating point overflow");
    return Fault::Overflow;
  }
  return Fault::None;
}

struct Case {
  const char* name;
  // The arithmetic sits in a callable so that it runs inside FaultOf. Evaluated while the table is
  // being built, the first faulting row would throw before any row was checked.
  std::function<Ext()> op;
  Fault fault;
  long double result;  // when no fault; NaN means "is NaN"
};

TEST(Ext, ArithmeticFaultsAndPropagation) {
  // The smallest denormal, 0x1p-16445L, is in the table because it is nonzero only at extended
  // precision. Narrowed to double it would become 0, and dividing it by 0 would be an invalid
  // operation instead of a division by zero.
  const Case cases[] = {
      {"1/0", [] { return Ext(1.0) / 0.0; }, Fault::ZeroDivide, 0},
      {"-2.5/0", [] { return Ext(-2.5) / 0; }, Fault::ZeroDivide, 0},
      {"1/-0", [] { return 1 / Ext(-0.0); }, Fault::ZeroDivide, 0},
      {"denormal/0", [] { return Ext(0x1p-16445L) / 0; }, Fault::ZeroDivide, 0},
      {"0/0", [] { return Ext(0.0) / 0.0; }, Fault::InvalidOp, 0},
      {"-0/0", [] { return Ext(-0.0) / 0; }, Fault::InvalidOp, 0},
      {"inf-inf", [] { return Ext(kInf) - kInf; }, Fault::InvalidOp, 0},
      {"inf+-inf", [] { return Ext(kInf) + -kInf; }, Fault::InvalidOp, 0},
      {"0*inf", [] { return Ext(0) * kInf; }, Fault::InvalidOp, 0},
      {"inf/inf", [] { return Ext(kInf) / -kInf; }, Fault::InvalidOp, 0},
      {"max*2", [] { return Ext(LDBL_MAX) * 2; }, Fault::Overflow, 0},
      {"max+max", [] { return Ext(LDBL_MAX) + LDBL_MAX; }, Fault::Overflow, 0},
      {"-max-max", [] { return -Ext(LDBL_MAX) - LDBL_MAX; }, Fault::Overflow, 0},
      {"1e4000*1e4000", [] { return Ext(1e4000L) * 1e4000L; }, Fault::Overflow, 0},
      {"max/0.5", [] { return Ext(LDBL_MAX) / 0.5; }, Fault::Overflow, 0},
      // Beyond the double range is no fault at extended precision.
      {"2^1000*2^100", [] { return Ext(0x1p1000) * 0x1p100; }, Fault::None, 0x1p1100L},
      {"DBL_MAX+DBL_MAX", [] { return Ext(DBL_MAX) + DBL_MAX; }, Fault::None, 2.0L * DBL_MAX},
      // NaN and infinite operands propagate without a fault.
      {"nan+1", [] { return Ext(kNaN) + 1; }, Fault::None, kNaN},
      {"nan*0", [] { return Ext(0) * kNaN; }, Fault::None, kNaN},
      {"nan/0", [] { return Ext(kNaN) / 0; }, Fault::None, kNaN},
      {"0/nan", [] { return Ext(0) / kNaN; }, Fault::None, kNaN},
      {"nan-inf", [] { return Ext(kNaN) - kInf; }, Fault::None, kNaN},
      {"inf*2", [] { return Ext(kInf) * 2; }, Fault::None, kInf},
      {"inf+max", [] { return Ext(kInf) + LDBL_MAX; }, Fault::None, kInf},
      {"inf/0", [] { return Ext(kInf) / 0; }, Fault::None, kInf},
      {"-inf/0", [] { return Ext(-kInf) / 0; }, Fault::None, -kInf},
      {"inf/-0", [] { return Ext(kInf) / -0.0; }, Fault::None, -kInf},
      {"1/inf", [] { return 1 / Ext(kInf); }, Fault::None, 0},
      // Underflow is silent.
      {"tiny*tiny", [] { return Ext(1e-4900L) * 1e-4900L; }, Fault::None, 0},
      {"tiny/huge", [] { return Ext(1e-4900L) / 1e4900L; }, Fault::None, 0},
      {"denormal/2", [] { return Ext(0x1p-16444L) / 2; }, Fault::None, 0x1p-16445L},
      {"0/5", [] { return Ext(0) / 5; }, Fault::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ext r;
    // When the operation throws, the assignment to r never happens, so r keeps its initial value
    // and the result column of a faulting row means nothing. The next line skips it for that
    // reason.
    EXPECT_EQ(FaultOf([&] { r = c.op(); }), c.fault);
    if (c.fault != Fault::None) continue;
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct NaN result. Zeros
    // compare equal whatever their sign, so the rows expecting 0 do not pin the sign.
    if (std::isnan(c.result))
      EXPECT_TRUE(std::isnan(r.value()));
    else
      EXPECT_EQ(r.value(), c.result);
  }
}

TEST(Ext, FaultsRaiseAtTheirStepInCompoundAssignments) {
  // 6 ÷ 2 = 3 and 3 − 3 = 0, so the first division by zero is 0 ÷ 0, an invalid operation. That
  // fault leaves e at 0, adding 1 makes it 1, and the same division is then 1 ÷ 0, a division by
  // zero.
  Ext e = 6;
  e /= 2;
  e -= 3;
  EXPECT_EQ(e.value(), 0.0L);
  EXPECT_EQ(FaultOf([&] { e /= 0; }), Fault::InvalidOp);
  e += 1;
  EXPECT_EQ(FaultOf([&] { e /= 0; }), Fault::ZeroDivide);
  EXPECT_EQ(e.value(), 1.0L);  // unchanged by the faulting step
  e = LDBL_MAX;
  EXPECT_EQ(FaultOf([&] { e *= 4; }), Fault::Overflow);
}

// The four ordering operators raise when either side is NaN, in both operand orders and with plain
// numbers mixed in. Equality and inequality stay quiet and just answer false and true.
TEST(Ext, OrderedComparisonsWithNaNAreInvalid) {
  const Ext nan(kNaN);
  const Ext one(1);
  EXPECT_EQ(FaultOf([&] { (void)(nan < one); }), Fault::InvalidOp);
  EXPECT_EQ(FaultOf([&] { (void)(one <= nan); }), Fault::InvalidOp);
  EXPECT_EQ(FaultOf([&] { (void)(nan > 0); }), Fault::InvalidOp);
  EXPECT_EQ(FaultOf([&] { (void)(0.5 >= nan); }), Fault::InvalidOp);
  EXPECT_EQ(FaultOf([&] { (void)(nan < nan); }), Fault::InvalidOp);
  // Both flags start at the opposite of the expected answer, so the checks below also prove that
  // the two comparisons ran and assigned.
  bool eq = true;
  bool ne = false;
  EXPECT_EQ(FaultOf([&] { eq = nan == nan; ne = nan != one; }), Fault::None);
  EXPECT_FALSE(eq);
  EXPECT_TRUE(ne);

  EXPECT_TRUE(one < 2);
  EXPECT_TRUE(Ext(kInf) > LDBL_MAX);
  EXPECT_TRUE(-Ext(kInf) <= -1e4000L);
  EXPECT_FALSE(Ext(2) >= 3.0);
  EXPECT_TRUE(Ext(-0.0) == 0);
}

TEST(Ext, IntermediatesKeepExtendedPrecision) {
  // 1e-17 is below half a double ulp of 1 but far above an extended one.
  const Ext e = (Ext(1) + 1e-17) - 1;
  // Extended values near 1 lie 2^-63, about 1.1e-19, apart, so 1 + 1e-17 is kept to within half of
  // that. Rounded to double the sum would be exactly 1 and the difference 0.
  EXPECT_NE(e.value(), 0.0L);
  EXPECT_NEAR(static_cast<double>(e.value()), 1e-17, 1e-19);
  // 2^64 + 1 is not representable; 2^63 + 1 is.
  EXPECT_EQ((Ext(0x1p63L) + 1 - 0x1p63L).value(), 1.0L);
  // With a 64-bit significand the values from 2^64 upwards are 2 apart. 2^64 + 1 is a tie and goes
  // to the even neighbour 2^64, so the 1 is lost, while at 2^63 the spacing is still 1.
  EXPECT_EQ((Ext(0x1p64L) + 1 - 0x1p64L).value(), 0.0L);
}

// Narrowing is the step where a finite extended value can leave the double range. Values too small
// become denormal or 0 in silence, and infinities and NaN pass through unchanged because they were
// not finite to begin with.
TEST(StoreDouble, RoundsToDoubleAndRaisesOnlyForFiniteOverflow) {
  EXPECT_EQ(kv::StoreDouble(Ext(1) / 3), 1.0 / 3.0);
  EXPECT_EQ(kv::StoreDouble(1e-400L), 0.0);
  EXPECT_EQ(kv::StoreDouble(0x1p-1074L), 0x1p-1074);
  EXPECT_EQ(kv::StoreDouble(-0x1p-1075L), 0.0);  // ties to even: 0
  EXPECT_EQ(kv::StoreDouble(static_cast<long double>(DBL_MAX)), DBL_MAX);
  // Just under half an ulp above DBL_MAX still rounds down to it; half an ulp rounds to even,
  // which is beyond the range.
  EXPECT_EQ(kv::StoreDouble(DBL_MAX + (0x1p970L - 0x1p960L)), DBL_MAX);
  // DBL_MAX is 2^1024 − 2^971 and its ulp is 2^971, so adding 2^970 lands exactly between DBL_MAX
  // and 2^1024. The tie goes to 2^1024, which no double can hold.
  EXPECT_EQ(FaultOf([] { kv::StoreDouble(DBL_MAX + 0x1p970L); }), Fault::Overflow);
  EXPECT_EQ(FaultOf([] { kv::StoreDouble(Ext(1e308) * 10); }), Fault::Overflow);
  EXPECT_EQ(FaultOf([] { kv::StoreDouble(-1e309L); }), Fault::Overflow);
  EXPECT_EQ(kv::StoreDouble(kInf), std::numeric_limits<double>::infinity());
  EXPECT_EQ(kv::StoreDouble(-kInf), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(kv::StoreDouble(kNaN)));
}

TEST(Ext, FormatsTheUnroundedExtendedValue) {
  // 1E600 lies far outside the double range, so this text can come only from formatting the
  // extended value directly.
  EXPECT_EQ(kv::FloatToStr(Ext(1e300) * 1e300), "1E600");
  EXPECT_EQ(kv::FloatToStr(Ext(kNaN) * 2), "NAN");
}

}  // namespace
