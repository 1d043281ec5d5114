/*
 * Plans the input values of a sweep and runs one calculation over them. PlanSweep either refuses
 * the range with a message or returns values that have been through their own text; RunSweep
 * converts the fixed fields once, then computes point by point. An error is kept in its point, so
 * the sweep goes on past it. The progress object carries the count out and the cancel request in.
 */
#include "core/formulas/Sweep.h"

#include <cmath>

#include "core/Conversions.h"
#include "core/Errors.h"
#include "core/MathLib.h"

namespace kv {

namespace {

// Keeps a plain pointer, so the list must outlive it.
class NoteCollector final : public MathErrorReporter {
 public:
  explicit NoteCollector(QStringList* notes) : notes_(notes) {}
  void Report(const QString& text) override { notes_->append(text); }

 private:
  QStringList* notes_;
};

double AsShown(double value) { return StrToFloat(FloatToStr(value)); }

}  // namespace

SweepPlan PlanSweep(const SweepRange& range) {
  SweepPlan plan;
  if (range.count < kMinSweepPoints || range.count > kMaxSweepPoints) {
    plan.refusal = QStringLiteral("点数必须在%1到%2之间。").arg(kMinSweepPoints).arg(kMaxSweepPoints);
    return plan;
  }
  // Comes ahead of the comparisons below, which a NaN would slip through.
  if (!std::isfinite(range.from) || !std::isfinite(range.to)) {
    plan.refusal = QStringLiteral("起点和终点必须是有限的数。");
    return plan;
  }
  if (range.from == range.to) {
    plan.refusal = QStringLiteral("起点和终点不能相同。");
    return plan;
  }
  const bool logarithmic = range.spacing == Spacing::Logarithmic;
  if (logarithmic && (range.from <= 0 || range.to <= 0)) {
    plan.refusal = QStringLiteral("对数间隔的起点和终点都必须大于0。");
    return plan;
  }
  const double first = logarithmic ? std::log(range.from) : range.from;
  const double last = logarithmic ? std::log(range.to) : range.to;
  const int steps = range.count - 1;
  plan.values.reserve(range.count);
  for (int i = 0; i <= steps; ++i) {
    double value;
    // The ends are copied, since exp(log(x)) may miss x by a rounding. Between them, 1 to 100 in
    // three logarithmic points gives exp(log(100) / 2), about 10.
    if (i == 0) {
      value = range.from;
    } else if (i == steps) {
      value = range.to;
    } else {
      const double at = first + (last - first) * (static_cast<double>(i) / steps);
      value = logarithmic ? std::exp(at) : at;
    }
    if (range.whole) {
      value = std::round(value);
      // Repeats are adjacent because the values run one way: 0 to 1 in 11 points leaves 0 and 1,
      // with 0.5 rounding away from zero.
      if (!plan.values.empty() && plan.values.back() == value) continue;
    }
    plan.values.push_back(AsShown(value));
  }
  if (range.whole && plan.values.size() < 2) {
    plan.values.clear();
    plan.refusal = QStringLiteral("这一范围内只有一个整数。");
  }
  return plan;
}

std::vector<SweepPoint> RunSweep(const Calculation& calculation, int swept, const std::vector<QString>& texts,
                                 const std::vector<double>& values, SweepProgress* progress) {
  std::vector<double> inputs(texts.size(), 0.0);
  QString fixedError;
  for (int read : calculation.reads) {
    // The swept field's own text is not converted, so it need not be a number.
    if (read == swept) continue;
    try {
      inputs[read] = StrToFloat(texts[read]);
    } catch (const Exception& error) {
      fixedError = error.message();
      break;
    }
  }

  std::vector<SweepPoint> points;
  points.reserve(values.size());
  for (double value : values) {
    if (progress && progress->cancel.load(std::memory_order_relaxed)) break;
    SweepPoint point;
    point.input = value;
    if (!fixedError.isEmpty()) {
      point.error = fixedError;
    } else {
      inputs[swept] = value;
      // One collector per point, gone before the point is moved into the list.
      NoteCollector collector(&point.notes);
      const ScopedMathErrorReporter capture(&collector);
      try {
        point.outputs = calculation.compute(inputs);
      } catch (const Exception& error) {
        point.error = error.message();
        point.outputs.clear();
      }
    }
    points.push_back(std::move(point));
    if (progress) progress->done.store(static_cast<int>(points.size()), std::memory_order_relaxed);
  }
  return points;
}

}  // namespace kv
