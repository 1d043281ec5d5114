#pragma once
// Where a plot's axis puts its ticks: round values (1, 2 or 5 times a power of ten) covering a
// range, or on a logarithmic axis the powers of ten within it (with 2 and 5 between them when
// the range spans few decades). Pure, so that the choice is tested apart from the painting.
#include <vector>

namespace kv {

struct AxisTicks {
  double low = 0;   // the axis's ends: the range widened to the ticks around it
  double high = 1;
  std::vector<double> values;  // ascending, within low..high
};

// About `wanted` ticks over low..high (in either order). An empty range is widened around its
// value; a range with a non-finite end gives the axis 0..1.
AxisTicks LinearTicks(double low, double high, int wanted = 6);

// Both ends must be positive (otherwise as LinearTicks over 1..10).
AxisTicks LogTicks(double low, double high);

}  // namespace kv
