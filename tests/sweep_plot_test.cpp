// The plot's axis ticks, and the plot as it is painted: its curves where their points belong,
// at 1× and at 2×, and gaps where a value is missing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "core/Conversions.h"
#include "forms/AxisTicks.h"
#include "forms/Plot.h"
#include "platform/Fonts.h"

// Ticks are compared as text and axis ends as doubles, while curves are checked both as painted
// pixels and as the polygons CurvePieces returns. Both plot tests first build a PlotFrame with
// FramePlot, then ask its MapX and MapY where a data point must land. PrintTo stays outside the
// unnamed namespace, beside the global QString, so that GoogleTest finds it by argument-dependent
// lookup and failures show readable strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QStringList Texts(const std::vector<double>& values) {
  QStringList texts;
  // Going through FloatToStr checks the number format too: 1e-6 has to come out as "1E-6", but 5e6
  // as "5000000".
  for (double v : values) texts << kv::FloatToStr(v);
  return texts;
}

}  // namespace

TEST(AxisTicks, RoundValuesOverRanges) {
  struct Case {
    double low, high;
    bool log;
    QStringList ticks;
    // The axis is expected to end on its outermost ticks: for -3..7 with ticks 2 apart, that is
    // -4..8.
    double axisLow, axisHigh;
  };
  const Case cases[] = {
      {0, 1, false, {"0", "0.2", "0.4", "0.6", "0.8", "1"}, 0, 1},
      {0.13, 0.87, false, {"0", "0.2", "0.4", "0.6", "0.8", "1"}, 0, 1},
      {40, 120, false, {"40", "60", "80", "100", "120"}, 40, 120},
      {-3, 7, false, {"-4", "-2", "0", "2", "4", "6", "8"}, -4, 8},
      {1e6, 1.6e7, false, {"0", "5000000", "10000000", "15000000", "20000000"}, 0, 2e7},
      {5e-7, 3.2e-6, false, {"0", "1E-6", "2E-6", "3E-6", "4E-6"}, 0, 4e-6},
      {120, 40, false, {"40", "60", "80", "100", "120"}, 40, 120},  // either order
      {5, 5, false, {"4.4", "4.6", "4.8", "5", "5.2", "5.4", "5.6"}, 4.4, 5.6},  // an empty range widened
      {0, 0, false, {"-1", "-0.5", "0", "0.5", "1"}, -1, 1},
      {1, 1000, true, {"1", "10", "100", "1000"}, 1, 1000},
      {3, 70, true, {"1", "2", "5", "10", "20", "50", "100"}, 1, 100},
      {1e-20, 1e20, true, {"1E-20", "1E-15", "1E-10", "1E-5", "1", "100000", "10000000000", "1E15", "1E20"}, 1e-20, 1e20},
  };
  for (const Case& c : cases) {
    const kv::AxisTicks ticks = c.log ? kv::LogTicks(c.low, c.high) : kv::LinearTicks(c.low, c.high);
    SCOPED_TRACE(QStringLiteral("%1..%2%3").arg(c.low).arg(c.high).arg(c.log ? " log" : "").toStdString());
    EXPECT_EQ(Texts(ticks.values), c.ticks);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since an end such as 4.4 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(ticks.low, c.axisLow);
    EXPECT_DOUBLE_EQ(ticks.high, c.axisHigh);
  }
  // Nonsense gives an axis, never a hang.
  EXPECT_FALSE(kv::LinearTicks(0, std::numeric_limits<double>::infinity()).values.empty());
  EXPECT_FALSE(kv::LogTicks(-1, 10).values.empty());
}

TEST(Plot, CurvesWhereTheirPointsBelongAtOneAndTwoTimes) {
  kv::PlotData data;
  data.xTitle = QStringLiteral("温度");
  for (int i = 0; i <= 20; ++i) data.x.push_back(i);
  kv::PlotCurve rising{QStringLiteral("上升"), QStringLiteral("h"), {}, {}};
  kv::PlotCurve other{QStringLiteral("另一单位"), QStringLiteral("A"), {}, {}};
  for (int i = 0; i <= 20; ++i) {
    // Points 8 to 12 are missing, so x = 10, probed below, lies well inside the gap.
    rising.y.push_back(i >= 8 && i <= 12 ? std::numeric_limits<double>::quiet_NaN() : 2.0 * i);
    other.y.push_back(100 - i);
  }
  data.curves = {rising, other};

  for (qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QSize size(480, 320);
    QImage image(size * ratio, QImage::Format_ARGB32);
    // At ratio 2 the image has 960×640 pixels, but the painter still works in 480×320 units. The
    // ratio has to be set before the painter opens.
    image.setDevicePixelRatio(ratio);
    const QFont font = kv::SongFont(12);
    const kv::PlotFrame frame = kv::FramePlot(data, QRectF(QPointF(), QSizeF(size)), font, &image);
    {
      // The inner scope ends the painter before any pixel is read.
      QPainter painter(&image);
      kv::PaintPlot(painter, data, frame, font, -1);
    }
    EXPECT_EQ(frame.axisOf, std::vector<int>({0, 1}));
    const auto near = [&](double x, double y, int axis, QColor color) {
      // The frame gives logical coordinates, while pixelColor counts device pixels, hence the
      // factor.
      const QPoint at(std::lround(frame.MapX(x) * ratio), std::lround(frame.MapY(y, axis) * ratio));
      // One pixel of slack each way absorbs rounding and smoothed edges.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const QColor seen = image.pixelColor(at + QPoint(dx, dy));
          if (std::abs(seen.red() - color.red()) + std::abs(seen.green() - color.green()) +
                  std::abs(seen.blue() - color.blue()) < 90)
            return true;
        }
      return false;
    };
    // Points away from the legend box in the top-left corner.
    for (int i : {3, 6, 15, 18}) EXPECT_TRUE(near(i, 2.0 * i, 0, kv::CurveColor(0))) << i;
    // 12 falls in the first curve's gap, where the second must still be drawn.
    for (int i : {12, 16, 19}) EXPECT_TRUE(near(i, 100 - i, 1, kv::CurveColor(1))) << i;
    // The gap: nothing of the first curve where its values are missing.
    EXPECT_FALSE(near(10, 20, 0, kv::CurveColor(0)));
  }
}

TEST(Plot, DensePointsKeepTheirExtremesAndGaps) {
  // 10,000 points zigzagging across 200 pixels: fewer points are drawn, the same band.
  kv::PlotData data;
  kv::PlotCurve zigzag{QStringLiteral("z"), QString(), {}, {}};
  for (int i = 0; i < 10000; ++i) {
    data.x.push_back(i);
    // Heights run from 1 to 7 with alternating sign: i = 6 gives -7, i = 13 gives 7.
    zigzag.y.push_back(i == 5000 ? std::numeric_limits<double>::quiet_NaN() : (i % 2 ? 1.0 : -1.0) * (1 + i % 7));
  }
  data.curves = {zigzag};
  const kv::PlotFrame frame = kv::FramePlot(data, QRectF(0, 0, 260, 200), kv::SongFont(12));
  const std::vector<QPolygonF> pieces = kv::CurvePieces(data, frame, data.curves[0], 0, 1.0);
  // ASSERT, because pieces[1] is read below.
  ASSERT_EQ(pieces.size(), 2u);  // broken at the gap
  // y grows downwards, so the top is the smallest y.
  double top = 1e9, bottom = -1e9;
  size_t drawn = 0;
  for (const QPolygonF& piece : pieces) {
    drawn += piece.size();
    for (const QPointF& p : piece) {
      top = std::min(top, p.y());
      bottom = std::max(bottom, p.y());
    }
  }
  EXPECT_LT(drawn, 1000u);
  // The peak must survive exactly; an averaged point would miss it.
  EXPECT_DOUBLE_EQ(top, frame.MapY(7, 0));
  EXPECT_DOUBLE_EQ(bottom, frame.MapY(-7, 0));
  EXPECT_DOUBLE_EQ(pieces[0].front().x(), frame.MapX(0));
  EXPECT_DOUBLE_EQ(pieces[1].back().x(), frame.MapX(9999));
}
