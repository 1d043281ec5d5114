/*
 * Describes four mechanics dialogs as data: energy and momentum, force with mass and acceleration,
 * force with power and speed, and rotation. A calculation lists the indices of the fields it
 * reads, and its lambda takes those same indices from the input vector and passes them to the
 * formula functions. Results are matched to output labels by position alone, so the two lists have
 * to change together. Where a dialog can solve for different quantities, each direction is a
 * calculation of its own over the shared fields. The accessors build each description once, at its
 * first use.
 */
#include "core/formulas/MechanicsCalculator.h"

#include "core/formulas/Mechanics.h"
#include "core/formulas/Upycalc.h"

namespace kv {

namespace {

using Results = std::vector<long double>;
using Inputs = std::vector<double>;

Calculator MakeEnergy() {
  Calculator c;
  c.title = QStringLiteral("能量计算");
  c.inputs = {{"EditM", QStringLiteral("物体质量（kg）："), QStringLiteral("物体的质量（kg）："), QStringLiteral("kg"),
               QStringLiteral("1.0")},
              {"EditV", QStringLiteral("物体速度（m/s）："), QStringLiteral("物体的速度（m/s）："), QStringLiteral("m/s"),
               QStringLiteral("1.0")}};
  Calculation energy;
  energy.button = QStringLiteral("计算");
  energy.reads = {0, 1};
  energy.outputs = {{QStringLiteral("物体的动能（J）："), QStringLiteral("J"), "EditE"},
                    {QStringLiteral("物体的动量（Kg*m/s）："), QStringLiteral("Kg*m/s"), "EditP"}};
  energy.compute = [](const Inputs& in) -> Results {
    // Formed before the momentum, so an energy beyond the double range raises first and no
    // momentum is computed. A mass and speed of 1.0 give 0.5 J and 1.0 Kg*m/s.
    const double e = CalcEnergy(in[0], in[1]);
    return {e, CalcMomentum(in[0], in[1])};
  };
  c.calculations = {energy};
  return c;
}

Calculator MakeForceAcceleration() {
  Calculator c;
  c.title = QStringLiteral("力与加速度计算");
  // In the order of the record, which puts the mass first.
  c.inputs = {{"EditM", QStringLiteral("质量的大小（kg）："), QStringLiteral("物体的质量（kg）："), QStringLiteral("kg"),
               QStringLiteral("1.0")},
              {"EditF", QStringLiteral("力的大小（N）："), QStringLiteral("物体的力（N）："), QStringLiteral("N"),
               QStringLiteral("1.0")},
              {"EditA", QStringLiteral("加速度大小（m/s^2）："), QStringLiteral("物体的加速度（m/s^2）："),
               QStringLiteral("m/s^2"), QStringLiteral("-")}};
  Calculation force;
  force.button = QStringLiteral("计算力");
  // Mass and acceleration, skipping the force at index 1, which is the result here and so need not
  // hold a number.
  force.reads = {0, 2};
  // Label and unit are copied from the input that the result names, so c.inputs must be filled
  // before any output is built. The index used here and the field name beside it have to mean the
  // same input.
  force.outputs = {{c.inputs[1].label, c.inputs[1].unit, "EditF"}};
  force.compute = [](const Inputs& in) -> Results { return {CalcForce(in[0], in[2])}; };
  Calculation mass;
  mass.button = QStringLiteral("计算质量");
  mass.reads = {1, 2};
  mass.outputs = {{c.inputs[0].label, c.inputs[0].unit, "EditM"}};
  mass.compute = [](const Inputs& in) -> Results { return {CalcMass(in[1], in[2])}; };
  Calculation acceleration;
  acceleration.button = QStringLiteral("计算加速度");
  // Force before mass, unlike the order of the fields. RunSweep converts the fixed fields in this
  // order and stops at the first that fails, so the order decides whose conversion error is
  // reported.
  acceleration.reads = {1, 0};
  acceleration.outputs = {{c.inputs[2].label, c.inputs[2].unit, "EditA"}};
  // The dividend comes first, as in CalcMass: force in[1], then mass in[0]. A mass of zero raises
  // in the formula instead of giving an infinite result.
  acceleration.compute = [](const Inputs& in) -> Results { return {Acceleration(in[1], in[0])}; };
  c.calculations = {force, mass, acceleration};
  return c;
}

Calculator MakeForcePower() {
  Calculator c;
  c.title = QStringLiteral("力与功率的计算");
  c.inputs = {{"EditF", QStringLiteral("力的大小F(N)："), QStringLiteral("力的大小F（N）："), QStringLiteral("N"),
               QStringLiteral("1.0")},
              {"EditV", QStringLiteral("速度v(m/s)："), QStringLiteral("速度V（m/s）："), QStringLiteral("m/s"),
               QStringLiteral("1.0")},
              {"EditP", QStringLiteral("试算的功率P(W)："), QStringLiteral("功率P（W）："), QStringLiteral("W"),
               QStringLiteral("1.0")}};
  Calculation power;
  power.button = QStringLiteral("计算功率P");
  power.reads = {0, 1};
  // One power under three names: one axis.
  power.outputs = {{QStringLiteral("功率（Nm/s）："), QStringLiteral("W")},
                   {QStringLiteral("功率（W）："), QStringLiteral("W")},
                   {QStringLiteral("功率（J/s）："), QStringLiteral("W")},
                   {QStringLiteral("功率（Hp）："), QStringLiteral("Hp")}};
  power.compute = [](const Inputs& in) -> Results {
    // One call feeds four outputs, so the three entries in W cannot differ from each other. The
    // horsepower is taken unrounded through value(): 1 N at 1 m/s is 1 W, or 1 ÷ 735.4988, about
    // 0.00136 Hp.
    const Power p = PowerOf(in[0], in[1]);
    return {p.watts, p.watts, p.watts, p.horsepower.value()};
  };
  Calculation speed;
  speed.button = QStringLiteral("根据功率和力计算速度");
  speed.reads = {0, 2};
  speed.outputs = {{QStringLiteral("速度（m/s）："), QStringLiteral("m/s")}};
  // The power is the last field but the first argument. Swapped arguments would compile and give
  // the reciprocal, F ÷ P.
  speed.compute = [](const Inputs& in) -> Results { return {SpeedFromPower(in[2], in[0])}; };
  Calculation force;
  force.button = QStringLiteral("根据功率和速度计算力");
  // The force at index 0 is left out because it is what this calculation finds; a speed of zero
  // raises in ForceFromPower.
  force.reads = {1, 2};
  force.outputs = {{QStringLiteral("力的大小F（N）："), QStringLiteral("N")}};
  force.compute = [](const Inputs& in) -> Results { return {ForceFromPower(in[2], in[1])}; };
  c.calculations = {power, speed, force};
  return c;
}

Calculator MakeRotation() {
  Calculator c;
  c.title = QStringLiteral("旋转运动计算");
  // In the order the dialog reads them, not the order it shows them.
  c.inputs = {{"EditM", QStringLiteral("物体质量(kg)："), QStringLiteral("质量m(kg)："), QStringLiteral("kg"),
               QStringLiteral("1.0")},
              {"EditD", QStringLiteral("物体参考圆直径(m)："), QStringLiteral("参考圆直径d(m)："), QStringLiteral("m"),
               QStringLiteral("0.2")},
              {"EditRound", QStringLiteral("物体转速(round/min)："), QStringLiteral("转速n(round/min)："),
               QStringLiteral("round/min"), QStringLiteral("50")},
              {"EditP", QStringLiteral("功率(KW)："), QStringLiteral("功率P(KW)："), QStringLiteral("KW"), QStringLiteral("0.5")},
              {"EditG", QStringLiteral("重力加速度(m/s^2)："), QStringLiteral("重力加速度g(m/s^2)："), QStringLiteral("m/s^2"),
               QStringLiteral("9.81")}};
  Calculation rotation;
  rotation.button = QStringLiteral("计算(&A)");
  rotation.reads = {0, 1, 2, 3, 4};
  // This order is not that of Rotation: the acceleration stands before the angular acceleration,
  // and the moment of inertia comes after the accelerating torque and power that are formed from
  // it.
  rotation.outputs = {{QStringLiteral("圆周速度v(m/s)："), QStringLiteral("m/s")},
                      {QStringLiteral("角速度omiga(s^-1)："), QStringLiteral("s^-1")},
                      {QStringLiteral("转矩T(N*m)："), QStringLiteral("N*m")},
                      {QStringLiteral("圆周力F1(N)："), QStringLiteral("N")},
                      {QStringLiteral("加速度α(m/s^2)："), QStringLiteral("m/s^2")},
                      {QStringLiteral("角加速度ε(s^-2)："), QStringLiteral("s^-2")},
                      {QStringLiteral("加速转矩Ta(N*m)："), QStringLiteral("N*m")},
                      {QStringLiteral("加速功率Ps(W)："), QStringLiteral("W")},
                      {QStringLiteral("转动惯量J(kg*m^2)："), QStringLiteral("kg*m^2")},
                      {QStringLiteral("飞轮矩GD2(M*m^2)："), QStringLiteral("M*m^2")},
                      {QStringLiteral("动能Ek(J)："), QStringLiteral("J")},
                      {QStringLiteral("径向加速度ar(m/s^2)："), QStringLiteral("m/s^2")},
                      {QStringLiteral("离心力Fc(N)："), QStringLiteral("N")}};
  rotation.compute = [](const Inputs& in) -> Results {
    const Rotation r = RotationOf(in[0], in[1], in[2], in[3], in[4]);
    // Listed by output label, not by declaration order in Rotation. With d = 0.2 the angular
    // acceleration is 26 / 0.2 = 130 and the acceleration 130 · 0.2 · 0.5 = 13, so exchanging the
    // two would show 130 under m/s^2. RotationOf has finished by now, so a step that faults leaves
    // no partial list.
    return {r.speed,           r.angularSpeed,       r.torque,         r.circumferentialForce, r.acceleration,
            r.angularAcceleration, r.accelerationTorque, r.accelerationPower, r.inertia,       r.flywheelMoment,
            r.kineticEnergy,   r.radialAcceleration, r.centrifugalForce};
  };
  c.calculations = {rotation};
  return c;
}

}  // namespace

const Calculator& EnergyCalculator() {
  // A function-local static is initialised once even if several threads arrive together, and the
  // reference stays valid until the program ends. The three accessors below work the same way.
  static const Calculator calculator = MakeEnergy();
  return calculator;
}

const Calculator& ForceAccelerationCalculator() {
  static const Calculator calculator = MakeForceAcceleration();
  return calculator;
}

const Calculator& ForcePowerCalculator() {
  static const Calculator calculator = MakeForcePower();
  return calculator;
}

const Calculator& RotationCalculator() {
  static const Calculator calculator = MakeRotation();
  return calculator;
}

}  // namespace kv
