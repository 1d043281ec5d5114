// The sweep's points: spacing and its refusals, every value as a field would show it, and the
// points computed as the capacitor dialog computes them, faults and library reports included.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/Conversions.h"
#include "core/MathLib.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "core/formulas/Sweep.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QStringList Texts(const std::vector<double>& values) {
  QStringList texts;
  for (double v : values) texts << kv::FloatToStr(v);
  return texts;
}

std::vector<QString> CapacitorTexts() {
  std::vector<QString> texts;
  for (const kv::CalcInput& input : kv::CapacitorLifeCalculator().inputs) texts.push_back(input.defaultText);
  return texts;
}

}  // namespace

TEST(SweepPlan, SpacingWholeNumbersAndRefusals) {
  struct Case {
    kv::SweepRange range;
    QStringList values;  // empty: refused
    QString refusal;
  };
  const Case cases[] = {
      {{0, 1, 5, kv::Spacing::Linear, false}, {"0", "0.25", "0.5", "0.75", "1"}, {}},
      {{1, 0, 3, kv::Spacing::Linear, false}, {"1", "0.5", "0"}, {}},
      // Each value is the value of its own text: 0.1 steps carry no binary residue.
      {{0, 0.3, 4, kv::Spacing::Linear, false}, {"0", "0.1", "0.2", "0.3"}, {}},
      {{1, 1000, 4, kv::Spacing::Logarithmic, false}, {"1", "10", "100", "1000"}, {}},
      {{0.001, 0.1, 3, kv::Spacing::Logarithmic, false}, {"0.001", "0.01", "0.1"}, {}},
      {{0, 3, 10, kv::Spacing::Linear, true}, {"0", "1", "2", "3"}, {}},
      {{1, 100, 3, kv::Spacing::Logarithmic, true}, {"1", "10", "100"}, {}},
      {{0, 10, 1, kv::Spacing::Linear, false}, {}, "点数必须在2到100000之间。"},
      {{0, 10, 100001, kv::Spacing::Linear, false}, {}, "点数必须在2到100000之间。"},
      {{0, 10, 5, kv::Spacing::Logarithmic, false}, {}, "对数间隔的起点和终点都必须大于0。"},
      {{-1, 10, 5, kv::Spacing::Logarithmic, false}, {}, "对数间隔的起点和终点都必须大于0。"},
      {{5, 5, 5, kv::Spacing::Linear, false}, {}, "起点和终点不能相同。"},
      {{0.6, 1.4, 5, kv::Spacing::Linear, true}, {}, "这一范围内只有一个整数。"},
  };
  for (const Case& c : cases) {
    const kv::SweepPlan plan = kv::PlanSweep(c.range);
    SCOPED_TRACE(QStringLiteral("%1..%2 ×%3").arg(c.range.from).arg(c.range.to).arg(c.range.count).toStdString());
    EXPECT_EQ(Texts(plan.values), c.values);
    EXPECT_EQ(plan.refusal, c.refusal);
  }
  // The largest count is allowed; every value reads back from its text unchanged.
  const kv::SweepPlan big = kv::PlanSweep({0.1, 7.3, kv::kMaxSweepPoints, kv::Spacing::Logarithmic, false});
  ASSERT_EQ(big.values.size(), size_t(kv::kMaxSweepPoints));
  for (size_t i = 0; i < big.values.size(); i += 997)
    EXPECT_EQ(kv::StrToFloat(kv::FloatToStr(big.values[i])), big.values[i]);
}

TEST(SweepRun, PointsFaultsAndLibraryReports) {
  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  const kv::Calculation& life = calc.calculations[0];
  const int frec = calc.InputIndex("EditFrecit");
  const int umin = calc.InputIndex("EditMinV");

  // A reporter installed for the whole program sees nothing of a sweep.
  struct Counting : kv::MathErrorReporter {
    int reports = 0;
    void Report(const QString&) override { ++reports; }
  } global;
  kv::SetMathErrorReporter(&global);

  const std::vector<kv::SweepPoint> points = kv::RunSweep(life, frec, CapacitorTexts(), {0, 100, 300});
  kv::SetMathErrorReporter(nullptr);
  EXPECT_EQ(global.reports, 0);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].error, "Floating point division by zero");
  EXPECT_TRUE(points[0].outputs.empty());
  EXPECT_FALSE(points[1].failed());
  EXPECT_EQ(kv::FloatToStr(points[1].outputs.back()), "12781630.6631864");
  EXPECT_TRUE(points[1].notes.isEmpty());
  // frec = 300: the discharge time is negative, its root a domain error, the life INF.
  EXPECT_EQ(points[2].notes, QStringList({"sqrt: DOMAIN error", "pow: OVERFLOW error"}));
  EXPECT_EQ(kv::FloatToStr(points[2].outputs[7]), "-27");
  EXPECT_EQ(kv::FloatToStr(points[2].outputs.back()), "INF");

  // A fixed field that does not convert fails every point with its conversion error, even
  // when the swept field is read before it.
  std::vector<QString> texts = CapacitorTexts();
  texts[calc.InputIndex("EditLo")] = " 1e6x";
  for (const kv::SweepPoint& point : kv::RunSweep(life, umin, texts, {0, 1}))
    EXPECT_EQ(point.error, "' 1e6x' is not a valid floating point value");

  // A cancel keeps the points computed so far.
  kv::SweepProgress progress;
  progress.cancel = true;
  EXPECT_TRUE(kv::RunSweep(life, frec, CapacitorTexts(), {1, 2, 3}, &progress).empty());
}
