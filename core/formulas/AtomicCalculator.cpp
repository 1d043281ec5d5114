/*
 * Describes four atomic calculators as data, each with its input fields, the labels of its results
 * and a function that computes them. The function takes its inputs by their position in the field
 * list and returns its values in the order of the output labels, so fields, indexes and labels
 * have to change together. The formulas themselves are called from Atomic.h and Umath.h; only the
 * neutron calculator adds steps of its own, a limit on the levels and the loop over them. Each
 * description is built at the first call of its accessor and then shared.
 */
#include "core/formulas/AtomicCalculator.h"

#include <cmath>
#include <limits>

#include "core/Errors.h"
#include "core/formulas/Atomic.h"
#include "core/formulas/Umath.h"

namespace kv {

namespace {

using Results = std::vector<long double>;
using Inputs = std::vector<double>;

// The default texts give 1 ÷ 6.022169E23, about 1.6605e-24 g. Both values are read from fields, so
// this Avogadro's number is the user's and not the constant AtomCount uses.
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

// The default mass number 1.00794 has a cube root of about 1.00264, which gives a radius of about
// 1.2032e-15 m.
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
  // A mass number of 0 makes the volume 0, and the density's division then raises: the caller gets
  // no results at all, not even the radius.
  nucleus.compute = [](const Inputs& in) -> Results {
    const Nucleus n = NucleusOf(in[0]);
    return {n.radius, n.volume, n.numberDensity, n.massDensity};
  };
  c.calculations = {nucleus};
  return c;
}

// The trailing true marks a charge number as whole, so that a sweep over it takes whole numbers.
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
  // With the default texts the closest approach is about 5.63e-11 m, and both energies come to
  // about 4.10e-18 J, since the potential energy at that distance equals the kinetic energy. A
  // speed or mass of 0 raises at the first division.
  scattering.compute = [](const Inputs& in) -> Results {
    const Scattering s = RutherfordScattering(in[0], in[1], in[2], in[3]);
    return {s.closestApproach, s.energy, s.kineticEnergy};
  };
  c.calculations = {scattering};
  return c;
}

// The function below uses the inputs by position: 0 to 2 are the radii, 3 the probability, 4 the
// neutrons per break, 5 the levels, 6 the mass, 7 the atomic weight, 8 the starting neutrons and 9
// the spontaneous percentage.
Calculator MakeNeutron() {
  Calculator c;
  c.title = QStringLiteral("中子碰撞反应计算");
  // In the order the dialog reads them; the radii are written as typed, the others as read.
  c.inputs = {{"EditR", QStringLiteral("原子半径r（m）："), QStringLiteral("原子半径r（m）:"), QStringLiteral("m"),
               QStringLiteral("0.79E-10")},
              {"EditRc", QStringLiteral("原子核半径rc（m）："), QStringLiteral("原子核半径rc（m）:"), QStringLiteral("m"),
               QStringLiteral("1.5E-15")},
              {"EditRn", QStringLiteral("中子半径rN（m）："), QStringLiteral("中子半径rn（m）:"), QStringLiteral("m"),
               QStringLiteral("8.0E-16")},
              {"EditCoreRatio", QStringLiteral("核击碎的概率："), QString(), QString(), QStringLiteral("0.9")},
              {"EditNNum", QStringLiteral("产生中子的数量："), QString(), QString(), QStringLiteral("2"), true},
              {"EditLevelNum", QStringLiteral("链式反应计算层数："), QString(), QString(), QStringLiteral("3"), true},
              {"EditM", QStringLiteral("计算的元素质量（kg）："), QStringLiteral("元素质量（kg）:"), QStringLiteral("kg"),
               QStringLiteral("2.0")},
              {"EditAtom", QStringLiteral("元素的原子量："), QString(), QString(), QStringLiteral("1.00794")},
              {"EditInitN", QStringLiteral("初始反应中子个数："), QStringLiteral("初始反应的中子数:"), QString(),
               QStringLiteral("1.0")},
              {"EditAutoShot", QStringLiteral("自发射中子密度（%）："), QStringLiteral("自发射的中子率（%）:"), QStringLiteral("%"),
               QStringLiteral("0.01")}};
  Calculation collision;
  collision.button = QStringLiteral("计算");
  collision.reads = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  collision.outputs = {{QStringLiteral("原子碰撞截面s（m^2）:"), QStringLiteral("m^2")},
                       {QStringLiteral("原子核碰撞截面sc（m^2）:"), QStringLiteral("m^2")},
                       {QStringLiteral("中子碰撞截面sn（m^2）:"), QStringLiteral("m^2")},
                       {QStringLiteral("原子核碰撞面积几率ratio_c（%）:"), QStringLiteral("%")},
                       {QStringLiteral("中子对原子核碰撞面积几率ratio_ns（%）:"), QStringLiteral("%")},
                       {QStringLiteral("原子核对中子碰撞面积几率ratio_sn（%）:"), QStringLiteral("%")},
                       {QStringLiteral("中子在原子内碰撞的平均几率ratio_n2s（%）:"), QStringLiteral("%")},
                       {QStringLiteral("元素原子的个数:"), QString()},
                       {QStringLiteral("自发射的中子数:"), QString()},
                       {QStringLiteral("末层中子反应中反应中子的数量:"), QString()},
                       {QStringLiteral("末层自由中子增值率（%）:"), QStringLiteral("%")}};
  // The dialog's steps in its order (calc/atomic/UFrmNCalc.cpp writes a line after each).
  collision.compute = [](const Inputs& in) -> Results {
    // Kept as a double and checked before anything is computed, so a count too large for the int
    // counter below is refused, not converted. 100000 levels still run.
    const double levelCount = in[5];
    if (levelCount > kMaxNeutronLevels) throw Exception(NeutronLevelsRefusal());
    const double s = CalcCircleArea(in[0]);
    const double sc = CalcCircleArea(in[1]);
    const double sn = CalcCircleArea(in[2]);
    Results out = {s, sc, sn};
    // The pairs follow the order of the four percentage labels. The middle two are reciprocal, so
    // one can pass 100: the default radii give sc ÷ sn = (15 ÷ 8)², or 351.5625 percent, and sn ÷
    // sc about 28.44 percent.
    for (const auto& [part, whole] : {std::pair{sc, s}, {sc, sn}, {sn, sc}, {sn, s}})
      out.push_back(AsPercent(AreaRatio(part, whole)).value());
    // The default 2 kg at atomic weight 1.00794 holds about 1.195e27 atoms, and 0.01 percent of
    // them gives about 1.195e23 spontaneous neutrons.
    const double atoms = AtomCount(in[6], in[7]);
    const double spontaneous = SpontaneousNeutrons(atoms, in[9]);
    out.push_back(atoms);
    out.push_back(spontaneous);
    double n = in[8];
    // Without a level both last values stay NaN, which keeps one value for each output label.
    long double lastNeutrons = std::numeric_limits<long double>::quiet_NaN();
    long double lastGrowth = lastNeutrons;
    for (int i = 0; static_cast<double>(i) < levelCount; ++i) {
      // Each level starts from the neutrons of the one before, with the same spontaneous count
      // added every time. With none of those, 1 neutron, probability 0.9 and 2 per break, three
      // levels give 2.8, 7.84 and 21.952, a growth of 280 percent each. Starting from 0 neutrons
      // raises, as the growth divides by n.
      const NeutronLevel level = NextNeutronLevel(n, spontaneous, in[3], in[4]);
      n = level.neutrons;
      lastNeutrons = level.neutrons;
      lastGrowth = AsPercent(level.growth).value();
    }
    out.push_back(lastNeutrons);
    out.push_back(lastGrowth);
    return out;
  };
  c.calculations = {collision};
  return c;
}

}  // namespace

// The single arg call fills both %1 places with the limit.
QString NeutronLevelsRefusal() {
  return QStringLiteral("链式反应计算层数太大！最多可以计算%1层，请输入不大于%1的层数。").arg(kMaxNeutronLevels);
}

// The local static is built once, even when threads call together, and the reference stays good
// until the program ends.
const Calculator& NeutronCalculator() {
  static const Calculator calculator = MakeNeutron();
  return calculator;
}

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
