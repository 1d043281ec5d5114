#pragma once
// A plot of curves over one variable, painted with QPainter on any device: the screen, a
// picture file, the printer. Curves of the first unit use the left axis, curves of a second
// unit the right one; a curve of any further unit is named in the legend but not drawn. A
// value that is not a number, or not positive on a logarithmic axis, is a gap in its curve.
// It knows numbers and texts only, nothing of what they were computed by.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "forms/AxisTicks.h"

class QPainter;
class QPaintDevice;

namespace kv {

struct PlotCurve {
  QString name;
  QString unit;
  std::vector<double> y;  // one per x
  std::function<QString(int index)> text;  // how a value is written where it is shown; unset: general format
};

struct PlotData {
  QString xTitle;
  bool xLog = false;
  bool yLog = false;
  std::vector<double> x;  // ascending or descending
  std::vector<PlotCurve> curves;
};

// Where everything of a plot lies in an area: the frame of the curves and the axes' ranges.
struct PlotFrame {
  QRectF area;     // the whole plot
  QRectF inner;    // inside the axes
  AxisTicks xTicks;
  AxisTicks yTicks[2];  // left, right
  bool xLog = false;
  bool yLog = false;
  bool hasAxis[2] = {false, false};
  QStringList units;     // the units in order: [0] left, [1] right, others not drawn
  std::vector<int> axisOf;  // per curve: 0, 1, or -1 when not drawn

  // Device position of a value; y on the given axis.
  double MapX(double x) const;
  double MapY(double y, int axis) const;
};

// Text measured as on device (the screen when nullptr).
PlotFrame FramePlot(const PlotData& data, const QRectF& area, const QFont& font, QPaintDevice* device = nullptr);

QColor CurveColor(int curve);

// `current`: the index of x shown with its values, or -1.
void PaintPlot(QPainter& painter, const PlotData& data, const PlotFrame& frame, const QFont& font, int current);

// A curve as the polylines that draw it, broken at its gaps (a piece of one point stands
// alone between two); of the points that fall into one device column (perUnit columns to a
// unit) only those that shape it are kept.
std::vector<QPolygonF> CurvePieces(const PlotData& data, const PlotFrame& frame, const PlotCurve& curve, int axis,
                                   double perUnit);

// Where the legend of that size goes: the corner of the frame that hides the fewest points.
QRectF LegendBox(const PlotData& data, const PlotFrame& frame, QSizeF size);

// The index of the x nearest to a device x position, or -1 when there is none.
int NearestIndex(const PlotData& data, const PlotFrame& frame, double position);

}  // namespace kv
