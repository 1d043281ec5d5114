#pragma once
// The mechanics calculators (core/formulas/Upycalc.h, Mechanics.h) as calculators.
#include "core/formulas/Calculator.h"

namespace kv {

const Calculator& EnergyCalculator();
// Each of its three fields is an input of two calculations and the result of the third.
const Calculator& ForceAccelerationCalculator();
const Calculator& ForcePowerCalculator();
const Calculator& RotationCalculator();

}  // namespace kv
