#pragma once
// A sweep: one input of a calculation taken over a range of values, the others fixed at their
// fields' texts, each point computed exactly as the dialog computes it. A point where the
// dialog would raise an error holds that error's text instead of values; the mathematics
// library's reports at a point are kept with it instead of being shown.
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "core/formulas/Calculator.h"

namespace kv {

enum class Spacing { Linear, Logarithmic };

constexpr int kMinSweepPoints = 2;
constexpr int kMaxSweepPoints = 100000;

struct SweepRange {
  double from = 0;
  double to = 1;
  int count = 11;
  Spacing spacing = Spacing::Linear;
  bool whole = false;  // whole numbers only, each taken once
};

struct SweepPlan {
  std::vector<double> values;  // empty when refused
  QString refusal;             // why no sweep can be made of the range
};

// The input values from `from` to `to`, both included, evenly spaced or evenly spaced in their
// logarithm; each is the value of its own text as a field shows it (FloatToStr), so that typing
// that text into the dialog gives the same result. A whole-number range rounds each value and
// drops repeats, so it may hold fewer points than asked for.
SweepPlan PlanSweep(const SweepRange& range);

struct SweepPoint {
  double input = 0;
  std::vector<long double> outputs;  // one per output of the calculation; empty on error
  QString error;                     // the text of the error the dialog would raise
  QStringList notes;                 // the mathematics library's reports, in order

  bool failed() const { return !error.isEmpty(); }
};

// Shared with a worker: the number of points done so far, and a request to stop.
struct SweepProgress {
  std::atomic<int> done{0};
  std::atomic<bool> cancel{false};
};

// Computes calculation at each value of the input `swept`, its other inputs converted from
// texts (indexed as Calculator::inputs) as the dialog converts its fields: a text that does not
// convert fails every point with the dialog's conversion error. On a cancel, the points
// computed so far. May run on any thread.
std::vector<SweepPoint> RunSweep(const Calculation& calculation, int swept, const std::vector<QString>& texts,
                                 const std::vector<double>& values, SweepProgress* progress = nullptr);

}  // namespace kv
