#pragma once
// Checked extended-precision arithmetic for the calculators' formulas.
//
// Every operation on kv::Ext runs at the x87 extended precision and checks its operands and
// result explicitly (never the FPU status flags, which the optimiser may fold away):
//   - NaN from non-NaN operands (inf - inf, 0 * inf, 0 / 0, inf / inf) -> EInvalidOp
//   - finite non-zero / 0                                               -> EZeroDivide
//   - infinite result from finite operands                              -> EOverflow
//   - NaN and infinite operands otherwise propagate silently; underflow is silent
//   - <, <=, >, >= with a NaN operand -> EInvalidOp; == and != never raise
// StoreDouble rounds to double where a formula stores its value; a finite value beyond the
// double range raises EOverflow there.
//
//   Ext e = Ext(m) * v * v;          // doubles, ints and long doubles mix in implicitly
//   double r = StoreDouble(e / 2);   // raises at the exact faulting step
//   Memo line: FloatToStr(e)         // the extended value, unrounded
#include <QString>

#include "core/Conversions.h"

namespace kv {

class Ext {
 public:
  constexpr Ext() = default;
  // Implicit so that formula code can mix Ext with double, int and long double operands.
  constexpr Ext(long double v) : v_(v) {}  // NOLINT(google-explicit-constructor)

  constexpr long double value() const { return v_; }

  friend Ext operator+(Ext a, Ext b);
  friend Ext operator-(Ext a, Ext b);
  friend Ext operator*(Ext a, Ext b);
  friend Ext operator/(Ext a, Ext b);
  friend constexpr Ext operator-(Ext a) { return Ext(-a.v_); }
  friend constexpr Ext operator+(Ext a) { return a; }

  Ext& operator+=(Ext b) { return *this = *this + b; }
  Ext& operator-=(Ext b) { return *this = *this - b; }
  Ext& operator*=(Ext b) { return *this = *this * b; }
  Ext& operator/=(Ext b) { return *this = *this / b; }

  friend bool operator<(Ext a, Ext b);
  friend bool operator<=(Ext a, Ext b);
  friend bool operator>(Ext a, Ext b);
  friend bool operator>=(Ext a, Ext b);
  friend constexpr bool operator==(Ext a, Ext b) { return a.v_ == b.v_; }

 private:
  long double v_ = 0.0L;
};

double StoreDouble(long double value);
inline double StoreDouble(Ext value) { return StoreDouble(value.value()); }

inline QString FloatToStr(Ext value) { return FloatToStr(value.value()); }

}  // namespace kv
