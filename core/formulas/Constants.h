#pragma once
// The constants the calculators' formulas share, each the double the formulas store.

namespace kv {

inline constexpr double kPi = 3.141592653589793;
// Doubling and quartering a double are exact, so these are the stored doubles of 2π and π/4.
inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kQuarterPi = kPi / 4;
static_assert(kTwoPi == 6.283185307179586 && kQuarterPi == 0.7853981633974483);

}  // namespace kv
