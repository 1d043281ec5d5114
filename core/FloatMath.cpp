#include "core/FloatMath.h"

#include <cmath>

#include "core/Errors.h"

namespace kv {
namespace {

// The operands decide which fault a non-finite result means; NaN and infinite operands
// propagate without a fault.
Ext Checked(long double r, long double a, long double b) {
  if (std::isnan(r)) {
    if (!std::isnan(a) && !std::isnan(b)) throw EInvalidOp();
  } else if (std::isinf(r)) {
    if (std::isfinite(a) && std::isfinite(b)) throw EOverflow();
  }
  return Ext(r);
}

void CheckOrdered(Ext a, Ext b) {
  if (std::isnan(a.value()) || std::isnan(b.value())) throw EInvalidOp();
}

}  // namespace

Ext operator+(Ext a, Ext b) { return Checked(a.v_ + b.v_, a.v_, b.v_); }
Ext operator-(Ext a, Ext b) { return Checked(a.v_ - b.v_, a.v_, b.v_); }
Ext operator*(Ext a, Ext b) { return Checked(a.v_ * b.v_, a.v_, b.v_); }

Ext operator/(Ext a, Ext b) {
  // Decided before dividing, so that no division by zero reaches the FPU.
  if (b.v_ == 0 && !std::isnan(a.v_)) {
    if (a.v_ == 0) throw EInvalidOp();
    if (std::isfinite(a.v_)) throw EZeroDivide();
    return Ext(std::signbit(b.v_) ? -a.v_ : a.v_);  // infinity / 0 stays infinite
  }
  return Checked(a.v_ / b.v_, a.v_, b.v_);
}

bool operator<(Ext a, Ext b) {
  CheckOrdered(a, b);
  return a.v_ < b.v_;
}
bool operator<=(Ext a, Ext b) {
  CheckOrdered(a, b);
  return a.v_ <= b.v_;
}
bool operator>(Ext a, Ext b) {
  CheckOrdered(a, b);
  return a.v_ > b.v_;
}
bool operator>=(Ext a, Ext b) {
  CheckOrdered(a, b);
  return a.v_ >= b.v_;
}

double StoreDouble(long double value) {
  const auto d = static_cast<double>(value);
  if (std::isinf(d) && std::isfinite(value)) throw EOverflow();
  return d;
}

}  // namespace kv
