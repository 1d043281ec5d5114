#pragma once
// The atomic calculators with fixed results (core/formulas/Atomic.h) as calculators.
#include "core/formulas/Calculator.h"

namespace kv {

const Calculator& AtomicMassCalculator();
// Its atom's name is text, not an input.
const Calculator& NucleusCalculator();
const Calculator& ScatteringCalculator();

}  // namespace kv
