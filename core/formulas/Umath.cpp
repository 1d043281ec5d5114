#include "core/formulas/Umath.h"

#include "core/FloatMath.h"

using kv::Ext;
using kv::StoreDouble;

namespace {
// π as the double the formulas store.
constexpr double kPi = 3.141592653589793;
}  // namespace

double CalcRectArea(double length, double width) { return StoreDouble(Ext(length) * width); }

double CalcCircleArea(double radius) { return StoreDouble(Ext(radius) * radius * kPi); }
