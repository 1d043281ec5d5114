/*
 * Multiplies the inputs by a constant at extended precision and rounds once, when StoreDouble
 * makes the product the returned double.
 */
#include "core/formulas/Geometry.h"

#include "core/FloatMath.h"
#include "core/formulas/Constants.h"

namespace kv {

double CircleRadius(double diameter) { return StoreDouble(Ext(diameter) * 0.5); }

double CircleDiameter(double radius) { return StoreDouble(Ext(radius) * 2); }

double EllipseArea(double minorAxis, double majorAxis) {
  return StoreDouble(Ext(kQuarterPi) * minorAxis * majorAxis);
}

}  // namespace kv
