/*
 * Sets out the rectangle, circle and ellipse areas as data: input fields, and calculations that
 * name by index the fields they read. The lambdas do no arithmetic of their own; they pick values
 * from the input vector and hand them to the formula functions. The circle needs three
 * calculations, because its diameter and radius can each be derived from the other. Each accessor
 * builds its description once and returns the same object from then on.
 */
#include "core/formulas/GeometryCalculator.h"

#include "core/formulas/Geometry.h"
#include "core/formulas/Umath.h"

namespace kv {

namespace {

Calculator MakeRectangle() {
  Calculator c;
  c.title = QStringLiteral("矩形面积计算");
  c.inputs = {{"EditLen", QStringLiteral("矩形的长度："), QStringLiteral("矩形的长度："), QString(), QStringLiteral("1.0")},
              {"EditWidth", QStringLiteral("矩形的宽度："), QStringLiteral("矩形的宽度："), QString(), QStringLiteral("1.0")}};
  Calculation area;
  area.button = QStringLiteral("计算");
  area.reads = {0, 1};
  area.outputs = {{QStringLiteral("矩形的面积："), QString(), "EditArea"}};
  area.compute = [](const std::vector<double>& in) -> std::vector<long double> { return {CalcRectArea(in[0], in[1])}; };
  c.calculations = {area};
  return c;
}

Calculator MakeCircle() {
  Calculator c;
  c.title = QStringLiteral("圆的面积计算");
  c.inputs = {{"EditD", QStringLiteral("圆的直径："), QStringLiteral("圆的直径："), QString(), QStringLiteral("1.0")},
              {"EditR", QStringLiteral("圆的半径："), QStringLiteral("圆的半径："), QString(), QStringLiteral("0.5")}};
  Calculation area;
  area.button = QStringLiteral("计算");
  // The area depends on the radius field alone, so a diameter counts only once it has been
  // converted. RunSweep leaves 0.0 at an index missing from reads, so compute must keep to the
  // indices listed here.
  area.reads = {1};
  area.outputs = {{QStringLiteral("圆的面积："), QString(), "EditResult"}};
  area.compute = [](const std::vector<double>& in) -> std::vector<long double> { return {CalcCircleArea(in[1])}; };
  Calculation radius;
  radius.button = QStringLiteral("由直径求半径");
  radius.reads = {0};
  // The result carries the name of input 1: diameter 1.0 gives radius 0.5, which is what the area
  // calculation reads.
  radius.outputs = {{QStringLiteral("圆的半径："), QString(), "EditR"}};
  radius.compute = [](const std::vector<double>& in) -> std::vector<long double> { return {CircleRadius(in[0])}; };
  Calculation diameter;
  diameter.button = QStringLiteral("由半径求直径");
  diameter.reads = {1};
  diameter.outputs = {{QStringLiteral("圆的直径："), QString(), "EditD"}};
  // The index is the field's place in c.inputs, not in reads: the single value read is still
  // in[1].
  diameter.compute = [](const std::vector<double>& in) -> std::vector<long double> { return {CircleDiameter(in[1])}; };
  c.calculations = {area, radius, diameter};
  return c;
}

Calculator MakeEllipse() {
  Calculator c;
  c.title = QStringLiteral("椭圆面积计算");
  c.inputs = {{"EditA", QStringLiteral("短轴长度(m):"), QString(), QStringLiteral("m"), QStringLiteral("1.0")},
              {"EditB", QStringLiteral("长轴长度(m):"), QString(), QStringLiteral("m"), QStringLiteral("1.0")}};
  Calculation area;
  area.button = QStringLiteral("计算");
  area.reads = {0, 1};
  area.outputs = {{QStringLiteral("椭圆的面积为(m^2):"), QStringLiteral("m^2")}};
  // Both axes are full lengths, hence the factor π/4: 1.0 and 1.0 give 0.7853981633974483, the
  // area of a circle of diameter 1.
  area.compute = [](const std::vector<double>& in) -> std::vector<long double> { return {EllipseArea(in[0], in[1])}; };
  c.calculations = {area};
  return c;
}

}  // namespace

const Calculator& RectangleAreaCalculator() {
  static const Calculator calculator = MakeRectangle();
  return calculator;
}

const Calculator& CircleAreaCalculator() {
  static const Calculator calculator = MakeCircle();
  return calculator;
}

const Calculator& EllipseAreaCalculator() {
  static const Calculator calculator = MakeEllipse();
  return calculator;
}

}  // namespace kv
