/*
 * Forms each product or quotient at extended precision, because the first operand is widened to
 * Ext, and rounds only the final value.
 */
#include "core/formulas/Upycalc.h"

#include "core/FloatMath.h"

using kv::Ext;
using kv::StoreDouble;

double CalcEnergy(double m, double v) { return StoreDouble(Ext(m) * v * v * 0.5); }

double CalcMomentum(double m, double v) { return StoreDouble(Ext(m) * v); }

double CalcForce(double m, double a) { return StoreDouble(Ext(m) * a); }

double CalcMass(double f, double a) { return StoreDouble(Ext(f) / a); }
