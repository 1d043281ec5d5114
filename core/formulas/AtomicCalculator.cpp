#include "core/formulas/AtomicCalculator.h"

#include "core/formulas/Atomic.h"

namespace kv {

namespace {

using Results = std::vector<long double>;
using Inputs = std::vector<double>;

Calculator MakeAtomicMass() {
  Calculator c;
  c.title = QStringLiteral("原子的绝对质量");
  c.inputs = {{"EditA", QStringLiteral("原子量："), QStringLiteral("原子量A："), QStringLiteral("克"), QStringLiteral("1")},
              {"EditN0", QStringLiteral("阿伏伽德罗常数："), QStringLiteral("阿伏伽德罗常数（mol^-1）："),
               QStringLiteral("mol^-1"), QStringLiteral("6.022169E23")}};
  Calculation mass;
  mass.button = QStringLiteral("计算");
  mass.reads = {0, 1};
  mass.outputs = {{QStringLiteral("原子的质量绝对值MA（g）："), QStringLiteral("g")}};
  mass.compute = [](const Inputs& in) -> Results { return {AbsoluteAtomicMass(in[0], in[1])}; };
  c.calculations = {mass};
  return c;
}

Calculator MakeNucleus() {
  Calculator c;
  c.title = QStringLiteral("原子核半径计算");
  c.inputs = {{"EditM", QStringLiteral("原子的质量数："), QStringLiteral("原子质量数M："), QString(), QStringLiteral("1.00794")}};
  Calculation nucleus;
  nucleus.button = QStringLiteral("计算(&C)");
  nucleus.reads = {0};
  nucleus.outputs = {{QStringLiteral("原子核半径r(m)："), QStringLiteral("m")},
                     {QStringLiteral("原子核体积V(m^3)："), QStringLiteral("m^3")},
                     {QStringLiteral("核子数密度ρ0(核子/m^3)："), QStringLiteral("核子/m^3")},
                     {QStringLiteral("核子质量密度ρN(kg/m^3)："), QStringLiteral("kg/m^3")}};
  nucleus.compute = [](const Inputs& in) -> Results {
    const Nucleus n = NucleusOf(in[0]);
    return {n.radius, n.volume, n.numberDensity, n.massDensity};
  };
  c.calculations = {nucleus};
  return c;
}

Calculator MakeScattering() {
  Calculator c;
  c.title = QStringLiteral("卢瑟福粒子散射");
  // In the order the dialog reads them; the charge numbers are whole.
  c.inputs = {{"EditLiziM", QStringLiteral("入射核质量（kg）："), QStringLiteral("入射粒子质量（kg）："), QStringLiteral("kg"),
               QStringLiteral("9.1093897E-31")},
              {"EditQ", QStringLiteral("入射核电荷数："), QStringLiteral("入射粒子电荷数："), QString(), QStringLiteral("1"), true},
              {"EditCoreQ", QStringLiteral("靶核电子数："), QStringLiteral("钯粒子电荷数："), QString(), QStringLiteral("1"), true},
              {"EditV", QStringLiteral("粒子入射速度（m/s）："), QStringLiteral("入射粒子速度(m/s)："), QStringLiteral("m/s"),
               QStringLiteral("3E6")}};
  Calculation scattering;
  scattering.button = QStringLiteral("计算");
  scattering.reads = {0, 1, 2, 3};
  scattering.outputs = {{QStringLiteral("对心碰撞最低距离（m）："), QStringLiteral("m")},
                        {QStringLiteral("入射粒子能量(J)："), QStringLiteral("J")},
                        {QStringLiteral("入射粒子动能(J)："), QStringLiteral("J")}};
  scattering.compute = [](const Inputs& in) -> Results {
    const Scattering s = RutherfordScattering(in[0], in[1], in[2], in[3]);
    return {s.closestApproach, s.energy, s.kineticEnergy};
  };
  c.calculations = {scattering};
  return c;
}

}  // namespace

const Calculator& AtomicMassCalculator() {
  static const Calculator calculator = MakeAtomicMass();
  return calculator;
}

const Calculator& NucleusCalculator() {
  static const Calculator calculator = MakeNucleus();
  return calculator;
}

const Calculator& ScatteringCalculator() {
  static const Calculator calculator = MakeScattering();
  return calculator;
}

}  // namespace kv
