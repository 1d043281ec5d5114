/*
 * Turns sampled curves into a painted chart in two stages. FramePlot assigns curves to a left or
 * right axis by unit, chooses ranges and ticks, and reserves margins for the text; PaintPlot then
 * maps the data through that frame to draw grid, curves, the current point and the legend. The
 * frame's axisOf runs parallel to the data's curves, so both stages need the same PlotData, and a
 * change of data, area or font needs a new frame. NearestIndex goes the other way, from a
 * horizontal position to a sample.
 */
#include "forms/Plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Conversions.h"

namespace kv {

namespace {

// Zero and negative values have no finite logarithm, so on a log axis they count as gaps just as
// NaN and infinity do.
bool Plottable(double value, bool log) { return std::isfinite(value) && (!log || value > 0); }

double Scale(double value, bool log) { return log ? std::log10(value) : value; }

QString TickText(double value) { return FloatToStr(value); }

double WidestTick(const AxisTicks& ticks, const QFontMetricsF& metrics) {
  double widest = 0;
  for (double v : ticks.values) widest = std::max(widest, metrics.horizontalAdvance(TickText(v)));
  return widest;
}

// Without a text function the index must lie within curve.y; PaintPlot checks that before calling.
QString ValueText(const PlotCurve& curve, int index) {
  if (curve.text) return curve.text(index);
  return FloatToStr(curve.y[index]);
}

}  // namespace

QRectF LegendBox(const PlotData& data, const PlotFrame& frame, QSizeF size) {
  const QRectF& inner = frame.inner;
  const double left = inner.left() + 6, right = inner.right() - 6 - size.width();
  const double top = inner.top() + 6, bottom = inner.bottom() - 6 - size.height();
  const QRectF corners[] = {{QPointF(left, top), size}, {QPointF(right, top), size},
                            {QPointF(left, bottom), size}, {QPointF(right, bottom), size}};
  // The corner that hides the fewest points, the top left when they tie.
  const size_t step = std::max<size_t>(1, data.x.size() / 500);
  // Long data is thinned for the count: 2000 samples give a step of 4, so 500 points of a curve
  // are tried per corner.
  int best = 0, fewest = std::numeric_limits<int>::max();
  for (int k = 0; k < 4; ++k) {
    int hidden = 0;
    for (size_t c = 0; c < data.curves.size(); ++c) {
      if (frame.axisOf[c] < 0) continue;
      const PlotCurve& curve = data.curves[c];
      for (size_t i = 0; i < data.x.size() && i < curve.y.size(); i += step)
        if (Plottable(curve.y[i], data.yLog) &&
            corners[k].contains(QPointF(frame.MapX(data.x[i]), frame.MapY(curve.y[i], frame.axisOf[c]))))
          ++hidden;
    }
    if (hidden < fewest) {
      fewest = hidden;
      best = k;
    }
  }
  return corners[best];
}

// Thins a curve to at most four points per device column, so that thousands of samples draw
// quickly while a narrow spike keeps its full height. perUnit is the number of device columns in
// one painter unit. Each unplottable sample ends the current piece, and the line is not drawn
// across it.
std::vector<QPolygonF> CurvePieces(const PlotData& data, const PlotFrame& frame, const PlotCurve& curve, int axis,
                                   double perUnit) {
  std::vector<QPolygonF> pieces;
  QPolygonF piece;
  // Within one device column: the first point, the lowest and the highest in their order, the
  // last; what lies between them would draw over the same pixels.
  struct Column {
    long key = 0;
    int count = 0;
    QPointF first, low, high, last;
    int lowAt = 0, highAt = 0;
  } column;
  const auto flush = [&] {
    if (column.count == 0) return;
    piece << column.first;
    if (column.count > 1) {
      // The extremes keep their sample order, so the line does not double back. For painter
      // heights 5, 1, 9, 4 in one column, the piece receives all four in that order.
      const bool lowFirst = column.lowAt <= column.highAt;
      const QPointF between[2] = {lowFirst ? column.low : column.high, lowFirst ? column.high : column.low};
      // Comparing with the last point added drops repeats: for heights 5, 1, 9 the last point is
      // also the highest and is added once.
      for (const QPointF& p : between)
        if (p != piece.back()) piece << p;
      if (column.last != piece.back()) piece << column.last;
    }
    column.count = 0;
  };
  const auto close = [&] {
    flush();
    if (!piece.isEmpty()) pieces.push_back(std::move(piece));
    // A moved-from polygon has no guaranteed content, so the next piece starts from a fresh one.
    piece = QPolygonF();
  };
  for (size_t i = 0; i < data.x.size() && i < curve.y.size(); ++i) {
    if (!Plottable(curve.y[i], data.yLog) || !Plottable(data.x[i], data.xLog)) {
      close();
      continue;
    }
    const QPointF p(frame.MapX(data.x[i]), frame.MapY(curve.y[i], axis));
    // Rounds down to the column that contains the point: with perUnit 2, x = 10.3 becomes 20.6 and
    // belongs to column 20, not 21.
    const long key = std::lround(std::floor(p.x() * perUnit));
    if (column.count > 0 && key != column.key) flush();
    if (column.count == 0) {
      // The count starts at 0 because the increment below also counts this first point.
      column = Column{key, 0, p, p, p, p, static_cast<int>(i), static_cast<int>(i)};
    }
    ++column.count;
    column.last = p;
    if (p.y() < column.low.y()) {
      column.low = p;
      column.lowAt = static_cast<int>(i);
    }
    if (p.y() > column.high.y()) {
      column.high = p;
      column.highAt = static_cast<int>(i);
    }
  }
  close();
  return pieces;
}

// On a log axis from 1 to 100, x = 10 scales to (1 - 0) / (2 - 0) and lands halfway. The ends must
// differ; the tick functions widen a range of a single value, so the division holds for one sample
// too.
double PlotFrame::MapX(double x) const {
  const double lo = Scale(xTicks.low, xLog), hi = Scale(xTicks.high, xLog);
  return inner.left() + (Scale(x, xLog) - lo) / (hi - lo) * inner.width();
}

double PlotFrame::MapY(double y, int axis) const {
  const AxisTicks& t = yTicks[axis];
  const double lo = Scale(t.low, yLog), hi = Scale(t.high, yLog);
  return inner.bottom() - (Scale(y, yLog) - lo) / (hi - lo) * inner.height();
}

// The colours repeat after eight, so curve 8 looks like curve 0.
QColor CurveColor(int curve) {
  static const QColor kColors[] = {QColor(0, 90, 200),  QColor(200, 40, 30), QColor(0, 140, 60),
                                   QColor(150, 60, 170), QColor(220, 130, 0), QColor(0, 150, 160),
                                   QColor(120, 80, 40),  QColor(90, 90, 90)};
  return kColors[curve % 8];
}

PlotFrame FramePlot(const PlotData& data, const QRectF& area, const QFont& font, QPaintDevice* device) {
  PlotFrame frame;
  frame.area = area;
  frame.xLog = data.xLog;
  frame.yLog = data.yLog;

  // The first two distinct units get the left and right axes. Units V, A, V, s give axisOf 0, 1,
  // 0, -1; the -1 keeps the place of a curve that is not drawn.
  for (const PlotCurve& curve : data.curves) {
    if (!frame.units.contains(curve.unit)) frame.units.append(curve.unit);
    const auto unit = frame.units.indexOf(curve.unit);
    frame.axisOf.push_back(unit < 2 ? static_cast<int>(unit) : -1);
  }

  // The range starts inverted, so data without a plottable value leaves xLow above xHigh and is
  // caught below.
  double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow;
  for (double x : data.x)
    if (Plottable(x, data.xLog)) {
      xLow = std::min(xLow, x);
      xHigh = std::max(xHigh, x);
    }
  // The fallback is 1 on a log axis, where 0 has no place. The tick functions widen these to 1..10
  // and -1..1.
  if (!(xLow <= xHigh)) xLow = xHigh = data.xLog ? 1 : 0;
  frame.xTicks = data.xLog ? LogTicks(xLow, xHigh) : LinearTicks(xLow, xHigh, 7);
  // The x axis ends at the data, not at the ticks around it: a sweep fills its width.
  if (xLow < xHigh) {
    // Data over 0..95 gets ticks 0 to 100 in steps of 20; the axis then ends at 95 and the tick at
    // 100 is removed. The small tolerance keeps a tick that misses an end by rounding alone.
    frame.xTicks.low = xLow;
    frame.xTicks.high = xHigh;
    std::erase_if(frame.xTicks.values, [&](double v) {
      const double span = xHigh - xLow;
      return v < xLow - span * 1e-9 || v > xHigh + span * 1e-9;
    });
  }

  // Each axis takes its range from its own curves. An axis without curves still gets fallback
  // ticks, but hasAxis stays false and PaintPlot skips it.
  for (int axis = 0; axis < 2; ++axis) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (size_t c = 0; c < data.curves.size(); ++c) {
      if (frame.axisOf[c] != axis) continue;
      frame.hasAxis[axis] = true;
      for (double y : data.curves[c].y)
        if (Plottable(y, data.yLog)) {
          low = std::min(low, y);
          high = std::max(high, y);
        }
    }
    if (!(low <= high)) low = high = data.yLog ? 1 : 0;
    frame.yTicks[axis] = data.yLog ? LogTicks(low, high) : LinearTicks(low, high, 6);
  }

  // Text widths depend on the device's resolution, so the device should be the one painted on,
  // whose metrics PaintPlot uses.
  const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  const double line = metrics.height();
  // The 10 plus the 4 added below cover the tick mark and the gaps around the label. A widest
  // label of 30 puts the inner edge 44 from the area's left, and the label's box is 38 wide.
  const double left = frame.hasAxis[0] ? WidestTick(frame.yTicks[0], metrics) + 10 : 10;
  const double right = frame.hasAxis[1] ? WidestTick(frame.yTicks[1], metrics) + 10 : 16;
  frame.inner = QRectF(area.left() + left + 4, area.top() + line * 1.6, 0, 0);
  frame.inner.setRight(area.right() - right - 4);
  frame.inner.setBottom(area.bottom() - line * 2.6);
  // A very small area could give a negative size and mirror the plot; the minimum prevents that,
  // though the frame may then reach beyond the area.
  if (frame.inner.width() < 10) frame.inner.setWidth(10);
  if (frame.inner.height() < 10) frame.inner.setHeight(10);
  return frame;
}

// Compares distances as drawn, not in data units: on a log axis the middle between 1 and 100 is
// 10. The first sample wins a tie, and -1 means there was none at a finite position.
int NearestIndex(const PlotData& data, const PlotFrame& frame, double position) {
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < data.x.size(); ++i) {
    const double distance = std::fabs(frame.MapX(data.x[i]) - position);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void PaintPlot(QPainter& painter, const PlotData& data, const PlotFrame& frame, const QFont& font, int current) {
  painter.save();
  painter.setFont(font);
  const QFontMetricsF metrics(font, painter.device());
  const double line = metrics.height();
  painter.fillRect(frame.area, Qt::white);
  const QRectF& inner = frame.inner;

  // Grid and x ticks.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // A pen of width 0 is cosmetic: it stays one device pixel wide however the painter is scaled.
  const QPen grid(QColor(225, 225, 225), 0);
  const QPen ink(Qt::black, 0);
  for (double v : frame.xTicks.values) {
    const double x = frame.MapX(v);
    painter.setPen(grid);
    painter.drawLine(QPointF(x, inner.top()), QPointF(x, inner.bottom()));
    painter.setPen(ink);
    painter.drawLine(QPointF(x, inner.bottom()), QPointF(x, inner.bottom() + 4));
    const QString text = TickText(v);
    painter.drawText(QRectF(x - 100, inner.bottom() + 5, 200, line), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  painter.drawText(QRectF(inner.left(), inner.bottom() + 5 + line, inner.width(), line * 1.5),
                   Qt::AlignHCenter | Qt::AlignVCenter, data.xTitle);

  for (int axis = 0; axis < 2; ++axis) {
    if (!frame.hasAxis[axis]) continue;
    const bool leftSide = axis == 0;
    const double edge = leftSide ? inner.left() : inner.right();
    for (double v : frame.yTicks[axis].values) {
      const double y = frame.MapY(v, axis);
      // The grid follows the left axis alone, since ticks of the right axis generally fall at
      // other heights.
      if (leftSide) {
        painter.setPen(grid);
        painter.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
      }
      painter.setPen(ink);
      painter.drawLine(QPointF(edge, y), QPointF(edge + (leftSide ? -4 : 4), y));
      const QRectF box = leftSide ? QRectF(frame.area.left(), y - line / 2, edge - 6 - frame.area.left(), line)
                                  : QRectF(edge + 6, y - line / 2, frame.area.right() - edge - 6, line);
      painter.drawText(box, (leftSide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, TickText(v));
    }
    const QString unit = frame.units[axis].isEmpty() ? QStringLiteral("（无单位）") : frame.units[axis];
    const QRectF title = leftSide ? QRectF(frame.area.left() + 2, frame.area.top(), inner.width(), line * 1.4)
                                  : QRectF(inner.right() - inner.width(), frame.area.top(), inner.width(), line * 1.4);
    painter.drawText(title, (leftSide ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, unit);
  }
  painter.setPen(ink);
  painter.drawRect(inner);

  // The curves, clipped to the frame, broken at each gap.
  painter.setClipRect(inner.adjusted(-1, -1, 1, 1));
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A pixel ratio of 2 and a painter scale of 1.5 give 3 columns per unit. It does not go below 1,
  // so a scaled-down painter keeps at least one column per unit.
  const double perUnit = std::max(1.0, painter.device()->devicePixelRatioF() * painter.worldTransform().m11());
  for (size_t c = 0; c < data.curves.size(); ++c) {
    const int axis = frame.axisOf[c];
    if (axis < 0) continue;
    const std::vector<QPolygonF> pieces = CurvePieces(data, frame, data.curves[c], axis, perUnit);
    painter.setPen(QPen(CurveColor(static_cast<int>(c)), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(CurveColor(static_cast<int>(c)));
    for (const QPolygonF& piece : pieces) {
      if (piece.size() == 1)
        painter.drawEllipse(piece.front(), 2.0, 2.0);  // a point between two gaps
      else
        painter.drawPolyline(piece);
    }
  }

  // The point shown with its values.
  QStringList shown;
  // An index outside the data, such as the -1 from NearestIndex, leaves out both the marker and
  // the value lines.
  if (current >= 0 && current < static_cast<int>(data.x.size())) {
    const double x = frame.MapX(data.x[current]);
    painter.setPen(QPen(QColor(120, 120, 120), 0, Qt::DashLine));
    painter.drawLine(QPointF(x, inner.top()), QPointF(x, inner.bottom()));
    shown << data.xTitle + QStringLiteral(" = ") + FloatToStr(data.x[current]);
    for (size_t c = 0; c < data.curves.size(); ++c) {
      const PlotCurve& curve = data.curves[c];
      if (current >= static_cast<int>(curve.y.size())) continue;
      // The value is listed before the test for drawing, so a curve without an axis, or a value a
      // log axis cannot show, still appears as text.
      shown << curve.name + QStringLiteral(" = ") + ValueText(curve, current);
      if (frame.axisOf[c] < 0 || !Plottable(curve.y[current], data.yLog)) continue;
      painter.setPen(QPen(Qt::white, 1));
      painter.setBrush(CurveColor(static_cast<int>(c)));
      painter.drawEllipse(QPointF(x, frame.MapY(curve.y[current], frame.axisOf[c])), 3.5, 3.5);
    }
  }
  // The legend can be larger than a small frame, so it is drawn without the clip.
  painter.setClipping(false);

  // Legend, then the values of the current point, in one box in the frame's top-left corner.
  QStringList legend;
  for (size_t c = 0; c < data.curves.size(); ++c) {
    QString entry = data.curves[c].name;
    if (frame.axisOf[c] < 0) entry += QStringLiteral("（第三种单位，未绘出）");
    else if (frame.hasAxis[1]) entry += frame.axisOf[c] == 0 ? QStringLiteral("（左轴）") : QStringLiteral("（右轴）");
    legend << entry;
  }
  double width = 0;
  // Legend text starts 28 from the box's left, after the colour sample, and value lines start at
  // 5; hence the different allowances.
  for (const QString& text : legend) width = std::max(width, metrics.horizontalAdvance(text) + 26);
  for (const QString& text : shown) width = std::max(width, metrics.horizontalAdvance(text) + 8);
  const int rows = static_cast<int>(legend.size() + shown.size());
  if (rows > 0) {
    // Three units stay free above and below the rows: two curves and three value lines at a line
    // height of 16 make a box 86 high.
    const QRectF box = LegendBox(data, frame, QSizeF(width + 8, rows * line + 6));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(180, 180, 180), 0));
    // Slightly transparent, so curves under the box still show faintly.
    painter.setBrush(QColor(255, 255, 255, 225));
    painter.drawRect(box);
    double y = box.top() + 3;
    // The legend has one entry per curve in the same order, undrawn ones included, so the row
    // number also picks the curve's colour.
    for (int c = 0; c < legend.size(); ++c, y += line) {
      painter.setPen(QPen(CurveColor(c), 2));
      painter.drawLine(QPointF(box.left() + 5, y + line / 2), QPointF(box.left() + 23, y + line / 2));
      painter.setPen(ink);
      painter.drawText(QRectF(box.left() + 28, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, legend[c]);
    }
    for (const QString& text : shown) {
      painter.drawText(QRectF(box.left() + 5, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
      y += line;
    }
  }
  painter.restore();
}

}  // namespace kv
