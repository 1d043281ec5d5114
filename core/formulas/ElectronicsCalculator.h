#pragma once
// The capacitor life design as a calculator: its eleven fields and its one calculation
// (core/formulas/Electronics.h), with the labels its memo writes.
#include "core/formulas/Calculator.h"

namespace kv {

const Calculator& CapacitorLifeCalculator();

}  // namespace kv
