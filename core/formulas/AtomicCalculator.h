#pragma once
// The atomic calculators with fixed results (core/formulas/Atomic.h) as calculators.
#include "core/formulas/Calculator.h"

namespace kv {

const Calculator& AtomicMassCalculator();
// Its atom's name is text, not an input.
const Calculator& NucleusCalculator();
const Calculator& ScatteringCalculator();
// The neutron collision's fixed results, and the last level of its chain reaction (none, NaN,
// when it has no level).
const Calculator& NeutronCalculator();

// The largest chain-reaction table, and why a larger one is refused.
constexpr int kMaxNeutronLevels = 100000;
QString NeutronLevelsRefusal();

}  // namespace kv
