#include "forms/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// 1, 2 or 5 times a power of ten, the smallest of them not below raw.
double RoundStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= raw * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

// k × step, cleaned of the error of the multiplication where the tick is a round number.
double TickAt(double k, double step) {
  const double value = k * step;
  const double digits = std::pow(10.0, std::max(0.0, -std::floor(std::log10(step)) + 1));
  const double cleaned = std::round(value * digits) / digits;
  return std::fabs(cleaned - value) <= step * 1e-6 ? cleaned : value;
}

}  // namespace

AxisTicks LinearTicks(double low, double high, int wanted) {
  if (!std::isfinite(low) || !std::isfinite(high)) return LinearTicks(0, 1, wanted);
  if (low > high) std::swap(low, high);
  if (low == high) {
    const double around = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= around;
    high += around;
  }
  wanted = std::max(wanted, 2);
  const double step = RoundStep((high - low) / (wanted - 1));
  AxisTicks ticks;
  const double first = std::floor(low / step + 1e-9);
  const double last = std::ceil(high / step - 1e-9);
  ticks.low = TickAt(first, step);
  ticks.high = TickAt(last, step);
  for (double k = first; k <= last + 0.5; k += 1) ticks.values.push_back(TickAt(k, step));
  for (double& v : ticks.values)
    if (v == 0) v = 0;  // no "-0"
  return ticks;
}

AxisTicks LogTicks(double low, double high) {
  if (!(low > 0) || !(high > 0) || !std::isfinite(low) || !std::isfinite(high)) return LinearTicks(1, 10);
  if (low > high) std::swap(low, high);
  double firstDecade = std::floor(std::log10(low) + 1e-9);
  double lastDecade = std::ceil(std::log10(high) - 1e-9);
  if (lastDecade == firstDecade) lastDecade += 1;
  AxisTicks ticks;
  ticks.low = std::pow(10.0, firstDecade);
  ticks.high = std::pow(10.0, lastDecade);
  const double decades = lastDecade - firstDecade;
  // Every decade when there are few; otherwise every n-th, about eight in all.
  const int every = std::max(1, static_cast<int>(std::ceil(decades / 8)));
  for (double d = firstDecade; d <= lastDecade + 0.5; d += every) {
    const double power = std::pow(10.0, d);
    ticks.values.push_back(power);
    if (decades <= 2 && d < lastDecade) {
      ticks.values.push_back(2 * power);
      ticks.values.push_back(5 * power);
    }
  }
  return ticks;
}

}  // namespace kv
