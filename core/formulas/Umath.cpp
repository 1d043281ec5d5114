/*
 * Multiplies at extended precision and rounds once at the end, so no intermediate product loses
 * digits to a double.
 */
#include "core/formulas/Umath.h"

#include "core/FloatMath.h"
#include "core/formulas/Constants.h"

using kv::Ext;
using kv::kPi;
using kv::StoreDouble;

double CalcRectArea(double length, double width) { return StoreDouble(Ext(length) * width); }

double CalcCircleArea(double radius) { return StoreDouble(Ext(radius) * radius * kPi); }
