// The calculators' formula units as pure functions: the digits each result is written with,
// the step where each floating-point fault raises, and the mathematics library's reports.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/Errors.h"
#include "core/MathLib.h"
#include "core/formulas/Atomic.h"
#include "core/formulas/Constants.h"
#include "core/formulas/Electronics.h"
#include "core/formulas/Geometry.h"
#include "core/formulas/Mechanics.h"
#include "core/formulas/Umath.h"
#include "core/formulas/Upycalc.h"

namespace {

// The text a dialog writes for a result.
std::string Text(double v) { return kv::FloatToStr(v).toStdString(); }
// Formats the extended value without storing it as a double first. The last printed digit can
// depend on that, as the horsepower of 48 W shows: ...175 from the extended value, ...174 after
// rounding to double.
std::string Text(kv::Ext v) { return kv::FloatToStr(v).toStdString(); }

enum class Fault { None, ZeroDivide, InvalidOp, Overflow };

// Gives the kind of fault a step raises, so that tables can list it as data. Return values of the
// step are dropped, and an exception of another type escapes and fails the calling test.
Fault FaultOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const kv::EZeroDivide&) {
    return Fault::ZeroDivide;
  } catch (const kv::EInvalidOp&) {
    return Fault::InvalidOp;
  } catch (const kv::EOverflow&) {
    return Fault::Overflow;
  }
  return Fault::None;
}

// Records what the mathematics library reports while a test runs.
class LibraryReports : public ::testing::Test, public kv::MathErrorReporter {
 protected:
  // The fixture is its own reporter. It registers before each test body, so a library error raised
  // by the body ends up in reports.
  void SetUp() override { kv::SetMathErrorReporter(this); }
  // Unregistering must happen before the fixture is destroyed, otherwise the library would be left
  // with a pointer to a dead object.
  void TearDown() override { kv::SetMathErrorReporter(nullptr); }
  void Report(const QString& text) override { reports << text; }

  // Grows in the order of the reports. Each test starts with a new fixture and so an empty list,
  // but a test that loops over rows has to clear it itself between rows.
  QStringList reports;
};

}  // namespace

// ---- Constants --------------------------------------------------------------------------

TEST(Constants, PiAndItsMultiplesAreTheStoredDoubles) {
  // The text shows 15 significant digits and would hide a difference in the last bits, so the next
  // lines compare the doubles exactly as well.
  EXPECT_EQ(Text(kv::kPi), "3.14159265358979");
  EXPECT_EQ(kv::kPi, 3.141592653589793);
  EXPECT_EQ(kv::kTwoPi, 6.283185307179586);
  EXPECT_EQ(kv::kQuarterPi, 0.7853981633974483);
}

// ---- Umath ------------------------------------------------------------------------------

TEST(Umath, ProductsRoundedOnceFromExtendedIntermediates) {
  EXPECT_EQ(CalcRectArea(1.0, 1.0), 1.0);
  EXPECT_EQ(CalcRectArea(-2.0, 3.0), -6.0);
  EXPECT_EQ(CalcRectArea(0.1, 0.2), 0.020000000000000004);
  EXPECT_EQ(CalcCircleArea(0.5), 0.7853981633974483);
  // The radius is squared, so its sign disappears and −1 gives the area of 1.
  EXPECT_EQ(CalcCircleArea(-1.0), 3.141592653589793);
  EXPECT_EQ(Text(CalcCircleArea(1)), "3.14159265358979");
  // 21.37: r × r at extended precision, then × π, stored once. Double-only arithmetic and the
  // order r × (r × π) both give 1434.6927941041608.
  EXPECT_EQ(CalcCircleArea(21.37), 1434.6927941041606);
}

TEST(Umath, OverflowRaisesAtStoringAndUnderflowIsSilent) {
  // 1e200 × 1e200 = 1e400 is an ordinary extended value, so the multiplication succeeds and the
  // exception comes from turning the result into a double.
  EXPECT_THROW(CalcRectArea(1e200, 1e200), kv::EOverflow);
  EXPECT_THROW(CalcRectArea(-1e300, 1e10), kv::EOverflow);
  EXPECT_THROW(CalcCircleArea(1e160), kv::EOverflow);
  // r × r lies below the double range but inside the extended one; stored it becomes 0.
  EXPECT_EQ(CalcRectArea(1e-200, 1e-200), 0.0);
  EXPECT_EQ(CalcCircleArea(1e-170), 0.0);
  // The result is below the smallest normal double, about 2.2e-308, but above the smallest
  // denormal, so it keeps fewer significant bits instead of turning into 0.
  EXPECT_EQ(CalcCircleArea(1e-155), 3.1415926535898e-310);  // a denormal, no error
}

// ---- Geometry ---------------------------------------------------------------------------

TEST(Geometry, CircleEchoAndEllipseArea) {
  struct Case {
    const char* what;
    double result;
    const char* text;
  };
  // The ellipse takes whole axes, not half axes: 2 x 3 gives 2 × 3 × π ÷ 4 = 4.712. Negative sizes
  // are not refused, and their sign carries through to the result.
  const Case cases[] = {
      {"radius of 1", kv::CircleRadius(1), "0.5"},
      {"radius of 2", kv::CircleRadius(2), "1"},
      {"radius of -2", kv::CircleRadius(-2), "-1"},
      {"diameter of 0.5", kv::CircleDiameter(0.5), "1"},
      {"diameter of -1", kv::CircleDiameter(-1), "-2"},
      // Half the smallest denormal is a tie, rounded to even: 0, without an error.
      {"radius of 2^-1074", kv::CircleRadius(0x1p-1074), "0"},
      {"ellipse 1 x 1", kv::EllipseArea(1, 1), "0.785398163397448"},
      {"ellipse 2 x 3", kv::EllipseArea(2, 3), "4.71238898038469"},
      {"ellipse -2 x 3", kv::EllipseArea(-2, 3), "-4.71238898038469"},
      {"ellipse 1e-200 x 1e-200", kv::EllipseArea(1e-200, 1e-200), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.result), c.text) << c.what;

  // 2 × 1.7e308 = 3.4e308 exceeds the largest double, about 1.8e308, although the argument itself
  // fits.
  EXPECT_EQ(FaultOf([] { kv::CircleDiameter(1.7e308); }), Fault::Overflow);
  EXPECT_EQ(FaultOf([] { kv::EllipseArea(1e200, 1e200); }), Fault::Overflow);
}

// ---- Upycalc ----------------------------------------------------------------------------

TEST(Upycalc, FormulasWithExtendedIntermediates) {
  struct Case {
    // All four formulas share this signature, which lets one table run them through a pointer.
    double (*fn)(double, double);
    double x, y, expected;
  };
  const Case cases[] = {
      {CalcEnergy, 1, 1, 0.5},  // ½·m·v²
      {CalcEnergy, 2, 3, 9},
      {CalcEnergy, 2, -3, 9},
      {CalcEnergy, -2, 3, -9},
      {CalcMomentum, 2, -3, -6},
      {CalcForce, 4, 2.5, 10},
      {CalcMass, 10, 2.5, 4},
      // m × v rounded to double first would give ...e978p-9 and ...ced9p-7.
      {CalcEnergy, 0.7, 0.1, 0x1.cac083126e979p-9},
      {CalcEnergy, 0.3, 0.3, 0x1.ba5e353f7ced8p-7},
      // m × v × v lies beyond the double range only before the halving: stored once, it fits.
      {CalcEnergy, 1.5e308, 1.2, 0x1.33981e28e01a2p+1023},
  };
  // The comparison is exact on purpose. The hexadecimal rows differ from the result of a different
  // rounding order only in their last bits, which a tolerance would swallow.
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.x, c.y), c.expected) << c.x << ", " << c.y;

  // The energy dialog and the rotation dialog give one body the same kinetic energy.
  for (double m : {1.0, 2.0, 0.7})
    for (double n : {50.0, 1500.0}) {
      // The speed returned here is passed back into CalcEnergy and the energies are compared bit
      // for bit, so another order of multiplication or an extra rounding in just one of the two
      // formulas can show up.
      const kv::Rotation r = kv::RotationOf(m, 0.5, n, 7.5, 9.81);
      EXPECT_EQ(CalcEnergy(m, r.speed), r.kineticEnergy) << m << " " << n;
    }
}

TEST(Upycalc, FaultsRaiseAtTheirStep) {
  // A zero divisor alone does not settle the kind of fault: 1 ÷ 0 is a division by zero, 0 ÷ 0 an
  // invalid operation. Code that catches only one of the two misses the other.
  EXPECT_THROW(CalcMass(1, 0), kv::EZeroDivide);
  EXPECT_THROW(CalcMass(0, 0), kv::EInvalidOp);
  EXPECT_THROW(CalcEnergy(1e200, 1e200), kv::EOverflow);
  EXPECT_THROW(CalcForce(-1e300, 1e300), kv::EOverflow);
}

// ---- Mechanics --------------------------------------------------------------------------

TEST(Mechanics, AccelerationAndPowerQuotients) {
  EXPECT_EQ(kv::Acceleration(1, 1), 1);
  EXPECT_EQ(kv::Acceleration(10, 4), 2.5);
  EXPECT_EQ(kv::SpeedFromPower(10, 4), 2.5);
  EXPECT_EQ(Text(kv::ForceFromPower(-2, 3)), "-0.666666666666667");

  struct Case {
    const char* what;
    std::function<void()> step;
    Fault fault;
  };
  // Each quotient appears with a nonzero and with a zero numerator over 0, because the two raise
  // different exceptions. The last row has no division: 1e200 × 1e200 is too large once stored as
  // a double.
  const Case cases[] = {
      {"acceleration, mass 0", [] { kv::Acceleration(1, 0); }, Fault::ZeroDivide},
      {"acceleration, 0 / 0", [] { kv::Acceleration(0, 0); }, Fault::InvalidOp},
      {"speed, force 0", [] { kv::SpeedFromPower(5, 0); }, Fault::ZeroDivide},
      {"speed, 0 / 0", [] { kv::SpeedFromPower(0, 0); }, Fault::InvalidOp},
      {"force, speed 0", [] { kv::ForceFromPower(5, 0); }, Fault::ZeroDivide},
      {"force, 0 / 0", [] { kv::ForceFromPower(0, 0); }, Fault::InvalidOp},
      {"power beyond the double range", [] { kv::PowerOf(1e200, 1e200); }, Fault::Overflow},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultOf(c.step), c.fault) << c.what;
}

TEST(Mechanics, HorsepowerIsWrittenFromTheExtendedProduct) {
  struct Case {
    double f, v;
    const char *watts, *hp;
  };
  const Case cases[] = {
      {1, 1, "1", "0.00135962152487536"},
      {1000, 10, "10000", "13.5962152487536"},
      // Rounded to double first it would end in ...174.
      {48, 1, "48", "0.0652618331940175"},
      {3, 0.7, "2.1", "0.00285520520223826"},
  };
  for (const Case& c : cases) {
    const kv::Power p = kv::PowerOf(c.f, c.v);
    EXPECT_EQ(Text(p.watts), c.watts) << c.f << " " << c.v;
    EXPECT_EQ(Text(p.horsepower), c.hp) << c.f << " " << c.v;
  }
  // The same value narrowed to double first prints ...174 instead of the ...175 in the table, so
  // the field has to stay extended up to the formatting.
  EXPECT_EQ(Text(static_cast<double>(kv::PowerOf(48, 1).horsepower.value())), "0.0652618331940174");
  // The factor is 1 ÷ 735.4988 at extended precision, to its last bit.
  EXPECT_EQ(kv::PowerOf(1, 1).horsepower.value(), 1.0L / 735.4988);
}

TEST(Mechanics, RotationDigitForDigit) {
  struct Case {
    double m, d, n, p, g;
    std::vector<std::string> out;
  };
  // The first row can be followed by hand: speed π × 0.2 × 50 ÷ 60 = 0.5236, torque 9549 × 0.5 ÷
  // 50 = 95.49, force 500 ÷ 0.5236 = 954.93, angular acceleration 26 ÷ 0.2 = 130. The inertia is 1
  // × 0.2² ÷ 4 = 0.01, the acceleration torque 0.01 × 130 = 1.3 and the flywheel moment 4 × 9.81 ×
  // 0.01 = 0.3924.
  const Case cases[] = {
      {1, 0.2, 50, 0.5, 9.81,
       {"0.523598775598299", "5.23598775598299", "95.49", "954.929658551372", "13", "130", "1.3", "6.80678408277789",
        "0.01", "0.3924", "0.137077838904019", "2.74155677808038", "2.74155677808038"}},
      {2, 0.5, 1500, 7.5, 9.81,
       {"39.2699081698724", "157.07963267949", "47.745", "190.985931710274", "13", "52", "6.5", "1021.01761241668",
        "0.125", "4.905", "1542.12568767021", "6168.50275068085", "12337.0055013617"}},
  };
  for (const Case& c : cases) {
    const kv::Rotation r = kv::RotationOf(c.m, c.d, c.n, c.p, c.g);
    // In the order of the dialog's lines, which is not the order of computing.
    const std::vector<std::string> shown = {
        Text(r.speed),          Text(r.angularSpeed),       Text(r.torque),
        Text(r.circumferentialForce), Text(r.acceleration), Text(r.angularAcceleration),
        Text(r.accelerationTorque), Text(r.accelerationPower), Text(r.inertia),
        Text(r.flywheelMoment), Text(r.kineticEnergy),      Text(r.radialAcceleration),
        Text(r.centrifugalForce)};
    // The lists are compared whole, so one wrong digit prints all thirteen values next to the
    // expected ones. The expected strings must keep the order of the list above.
    EXPECT_EQ(shown, c.out) << c.m << " " << c.d << " " << c.n;
  }
  // α = (26 ÷ d) × d × 0.5 comes out 13 for every diameter, the stored quotient included.
  for (double d : {0.1, 0.3, 0.7, 1.7, 3.3, 123.456, 7e-5, 1e-300, 1e10})
    EXPECT_EQ(kv::RotationOf(1, d, 50, 0.5, 9.81).acceleration, 13) << d;
}

TEST(Mechanics, RotationFaultsAtTheirStep) {
  struct Case {
    double m, d, n, p, g;
    Fault fault;
  };
  // The power p picks the kind of fault: with p = 0 the numerator is 0 too and the division
  // becomes 0 ÷ 0. In the last row the speed, near 1e598, fits an extended value but not a double.
  const Case cases[] = {
      {1, 0.2, 0, 0.5, 9.81, Fault::ZeroDivide},  // the torque divides by n
      {1, 0.2, 0, 0, 9.81, Fault::InvalidOp},
      // d = 0 makes the speed 0, so the circumferential force divides by zero before ε.
      {1, 0, 50, 0.5, 9.81, Fault::ZeroDivide},
      {1, 0, 50, 0, 9.81, Fault::InvalidOp},
      {1, 1e300, 1e300, 0.5, 9.81, Fault::Overflow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultOf([&] { kv::RotationOf(c.m, c.d, c.n, c.p, c.g); }), c.fault) << c.d << " " << c.n << " " << c.p;
}

// ---- Atomic: neutron collision and chain reaction ---------------------------------------

TEST(Atomic, CrossSectionRatiosAndAtomCounts) {
  // The arguments are radii. Only their ratio matters further down: (1.5 ÷ 0.8)² = 3.515625,
  // written as 351.5625 percent, and the inverse ratio gives 28.44 percent.
  const double s = CalcCircleArea(0.79e-10);
  const double sc = CalcCircleArea(1.5e-15);
  const double sn = CalcCircleArea(8.0e-16);
  EXPECT_EQ(Text(s), "1.96066797510539E-20");
  EXPECT_EQ(Text(sc), "7.06858347057703E-30");
  EXPECT_EQ(Text(sn), "2.01061929829747E-30");
  EXPECT_EQ(Text(kv::AsPercent(kv::AreaRatio(sc, s))), "3.60519147572504E-8");
  EXPECT_EQ(Text(kv::AsPercent(kv::AreaRatio(sc, sn))), "351.5625");
  EXPECT_EQ(Text(kv::AsPercent(kv::AreaRatio(sn, sc))), "28.4444444444444");
  EXPECT_EQ(Text(kv::AsPercent(kv::AreaRatio(sn, s))), "1.02547668642846E-8");

  // 2 kg of hydrogen: 2000 g ÷ 1.00794 g/mol × Avogadro's number.
  const double atoms = kv::AtomCount(2, 1.00794);
  EXPECT_EQ(Text(atoms), "1.19493952020954E27");
  // The second argument is a percentage: 0.01 stands for 0.01 ÷ 100 = 1e-4, which takes the count
  // from 1.19E27 to 1.19E23.
  EXPECT_EQ(Text(kv::SpontaneousNeutrons(atoms, 0.01)), "1.19493952020954E23");

  struct Case {
    const char* what;
    std::function<void()> step;
    Fault fault;
  };
  // For an atomic weight of 1, 1e282 kg times Avogadro's number is about 6e305 and would still fit
  // a double. The factor 1000 for grams brings it to 6e308, which does not.
  const Case cases[] = {
      {"ratio over a zero cross-section", [] { kv::AreaRatio(1e-30, 0); }, Fault::ZeroDivide},
      {"ratio of two zero cross-sections", [] { kv::AreaRatio(0, 0); }, Fault::InvalidOp},
      {"ratio beyond the double range", [] { kv::AreaRatio(1, 1e-320); }, Fault::Overflow},
      {"atomic weight 0", [] { kv::AtomCount(2, 0); }, Fault::ZeroDivide},
      {"mass and atomic weight 0", [] { kv::AtomCount(0, 0); }, Fault::InvalidOp},
      {"atom count beyond the double range", [] { kv::AtomCount(1e300, 1); }, Fault::Overflow},
      {"beyond the range only in grams", [] { kv::AtomCount(1e282, 1); }, Fault::Overflow},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultOf(c.step), c.fault) << c.what;
}

TEST(Atomic, ChainReactionLevels) {
  struct Level {
    const char *neutrons, *growth;
    bool chain;
  };
  struct Case {
    double n0, p, k;
    std::vector<Level> levels;
  };
  const double s = kv::SpontaneousNeutrons(kv::AtomCount(2, 1.00794), 0.01);
  // Each level adds (n + s) × p × k to the count n. With n = 1 and s = 1.195E23 the first gives
  // 1.195E23 × 1.8 = 2.151E23. The second adds 3.346E23 × 1.8 = 6.022E23 to that and reaches
  // 8.173E23, which is 380 percent of the level before. With p or k at 0 nothing is added, the
  // growth stays at 100 percent and no chain reaction is flagged.
  const Case cases[] = {
      {1, 0.9, 2,
       {{"2.15089113637717E23", "2.15089113637717E25", true},
        {"8.17338631823323E23", "380", true},
        {"2.50363728274302E24", "306.315789473684", true}}},
      // Nothing shatters, or nothing is released: every level keeps its count.
      {1, 0, 2, {{"1", "100", false}, {"1", "100", false}}},
      {1, 0.9, 0, {{"1", "100", false}, {"1", "100", false}}},
  };
  for (const Case& c : cases) {
    double n = c.n0;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      const kv::NeutronLevel level = kv::NextNeutronLevel(n, s, c.p, c.k);
      EXPECT_EQ(Text(level.neutrons), c.levels[i].neutrons) << c.p << " " << c.k << " level " << i;
      EXPECT_EQ(Text(kv::AsPercent(level.growth)), c.levels[i].growth) << c.p << " " << c.k << " level " << i;
      EXPECT_EQ(level.chainReaction, c.levels[i].chain) << c.p << " " << c.k << " level " << i;
      // The full double goes into the next level, not the 15 digits of its text, so rounding for
      // display does not build up from level to level.
      n = level.neutrons;
    }
  }
}

TEST(Atomic, ChainReactionFaults) {
  // No neutrons to start with: the growth divides by the zero count.
  EXPECT_EQ(FaultOf([] { kv::NextNeutronLevel(0, 1e20, 0.9, 2); }), Fault::ZeroDivide);
  // With neither starting nor spontaneous neutrons the new count is 0 as well, so the growth is 0
  // ÷ 0 instead of a positive count over 0.
  EXPECT_EQ(FaultOf([] { kv::NextNeutronLevel(0, 0, 0.9, 2); }), Fault::InvalidOp);

  // The count grows until a level overflows; the levels before it are whole.
  struct Case {
    double p, k;
    // Counted from 0, so it is both the index of the level that raises and the number of levels
    // completed before it.
    int overflowing;
    const char *lastNeutrons, *lastGrowth;
  };
  // Once n dwarfs the spontaneous neutrons the growth settles at 1 + p × k, which is 2.8 or 1.01
  // here. The last whole count times that factor passes the largest double: 8.26E307 × 2.8 =
  // 2.3E308.
  const Case cases[] = {
      {0.9, 2, 637, "8.2606056450338E307", "280"},
      {0.01, 1, 65992, "1.79243984268916E308", "101"},
  };
  const double s = kv::SpontaneousNeutrons(kv::AtomCount(2, 1.00794), 0.01);
  for (const Case& c : cases) {
    double n = 1;
    kv::NeutronLevel last{};
    int level = 0;
    const Fault fault = FaultOf([&] {
      // A throwing call leaves before either assignment and before the increment, so last, n and
      // level still describe the last whole level. The bound only ends the loop if no overflow
      // comes, and the checks below then fail.
      for (; level < 100000; ++level) n = (last = kv::NextNeutronLevel(n, s, c.p, c.k)).neutrons;
    });
    EXPECT_EQ(fault, Fault::Overflow) << c.p;
    EXPECT_EQ(level, c.overflowing) << c.p;
    EXPECT_EQ(Text(last.neutrons), c.lastNeutrons) << c.p;
    EXPECT_EQ(Text(kv::AsPercent(last.growth)), c.lastGrowth) << c.p;
  }
}

// ---- Atomic: nucleus, scattering, absolute mass -----------------------------------------

class AtomicLibrary : public LibraryReports {};

TEST_F(AtomicLibrary, NucleusOfMassNumber) {
  struct Case {
    double a;
    const char *r, *v, *rho0, *rhoN;
  };
  // The radius is 1.2E-15 times the cube root of the mass number, so the volume grows in
  // proportion to the mass number. Both densities therefore come out the same in every row.
  const Case cases[] = {
      {1.00794, "1.20316763107051E-15", "7.29570101589342E-45", "1.38155332545048E44", "2.31400317722212E17"},
      {1, "1.2E-15", "7.23822947387088E-45", "1.38155332545048E44", "2.31400317722212E17"},
      {120, "5.91890897839313E-15", "8.68587536864506E-43", "1.38155332545048E44", "2.31400317722212E17"},
  };
  for (const Case& c : cases) {
    const kv::Nucleus n = kv::NucleusOf(c.a);
    EXPECT_EQ(Text(n.radius), c.r) << c.a;
    EXPECT_EQ(Text(n.volume), c.v) << c.a;
    EXPECT_EQ(Text(n.numberDensity), c.rho0) << c.a;
    EXPECT_EQ(Text(n.massDensity), c.rhoN) << c.a;
  }
  // The list was not cleared inside the loop, so this covers all the rows at once.
  EXPECT_TRUE(reports.isEmpty());

  // A negative mass number: the power reports once and its NaN flows through every value.
  const kv::Nucleus n = kv::NucleusOf(-8);
  // The cube root is taken as a power with a fractional exponent, which has no real result for a
  // negative base. It does not give −2 for −8. No exception is raised, since NaN operands pass
  // through the later arithmetic quietly.
  EXPECT_EQ(reports, QStringList{"pow: DOMAIN error"});
  for (double v : {n.radius, n.volume, n.numberDensity, n.massDensity}) EXPECT_TRUE(std::isnan(v));

  // Mass number 0: radius and volume 0, then 0 ÷ 0.
  reports.clear();
  // This fault comes from the checked division and not from the library: the power of 0 is a valid
  // 0, so the reports stay empty.
  EXPECT_EQ(FaultOf([] { kv::NucleusOf(0); }), Fault::InvalidOp);
  EXPECT_TRUE(reports.isEmpty());
}

TEST(Atomic, RutherfordScattering) {
  struct Case {
    double m, z1, z2, v;
    const char *d, *energy;
  };
  // The distance follows z1 × z2 ÷ (m × v²). Doubling either charge number doubles it, doubling
  // the speed divides it by four, from 5.628E-11 to 1.407E-11, and a negative speed changes
  // nothing because it is squared.
  const Case cases[] = {
      {9.1093897e-31, 1, 1, 3e6, "5.62808665074921E-11", "4.099225365E-18"},
      {9.1093897e-31, 2, 1, 3e6, "1.12561733014984E-10", "4.099225365E-18"},
      {9.1093897e-31, 1, 2, 3e6, "1.12561733014984E-10", "4.099225365E-18"},
      {9.1093897e-31, 1, 1, 6e6, "1.4070216626873E-11", "1.639690146E-17"},
      {9.1093897e-31, 1, 1, -3e6, "5.62808665074921E-11", "4.099225365E-18"},
      {6.64465620e-27, 2, 79, 1.5e7, "4.87634719857602E-14", "7.475238225E-13"},
  };
  for (const Case& c : cases) {
    const kv::Scattering s = kv::RutherfordScattering(c.m, c.z1, c.z2, c.v);
    EXPECT_EQ(Text(s.closestApproach), c.d) << c.m << " " << c.z1 << " " << c.z2 << " " << c.v;
    // The potential energy at the closest approach is the kinetic energy.
    EXPECT_EQ(Text(s.energy), c.energy) << c.m << " " << c.z1 << " " << c.z2 << " " << c.v;
    // The two energies are worked out separately but must print the same text, which checks the
    // distance as well: a wrong one would upset the potential energy.
    EXPECT_EQ(Text(s.kineticEnergy), c.energy) << c.m << " " << c.z1 << " " << c.z2 << " " << c.v;
  }

  struct FaultCase {
    double m, z1, z2, v;
    Fault fault;
  };
  // Zero mass or zero speed makes the kinetic energy 0, and the distance divides by it. With a
  // zero charge number on top, that first division is already 0 ÷ 0.
  const FaultCase faults[] = {
      {9.1093897e-31, 1, 1, 0, Fault::ZeroDivide},
      {0, 1, 1, 3e6, Fault::ZeroDivide},
      {0, 0, 1, 3e6, Fault::InvalidOp},
      {9.1093897e-31, 0, 1, 3e6, Fault::InvalidOp},  // d = 0, then 0 ÷ 0 for the energy
      {9.1093897e-31, 1, 0, 3e6, Fault::InvalidOp},
  };
  for (const FaultCase& c : faults)
    EXPECT_EQ(FaultOf([&] { kv::RutherfordScattering(c.m, c.z1, c.z2, c.v); }), c.fault)
        << c.m << " " << c.z1 << " " << c.z2 << " " << c.v;
}

TEST(Atomic, AbsoluteAtomicMass) {
  // The second argument is the Avogadro number to use, so the two slightly different values give
  // results that part in the sixth digit.
  EXPECT_EQ(Text(kv::AbsoluteAtomicMass(1, 6.022169e23)), "1.66053128034102E-24");
  EXPECT_EQ(Text(kv::AbsoluteAtomicMass(1, 6.0221367e23)), "1.66054018667494E-24");
  EXPECT_EQ(Text(kv::AbsoluteAtomicMass(12.011, 6.022169e23)), "1.9944641208176E-23");
  EXPECT_EQ(FaultOf([] { kv::AbsoluteAtomicMass(1, 0); }), Fault::ZeroDivide);
  EXPECT_EQ(FaultOf([] { kv::AbsoluteAtomicMass(0, 0); }), Fault::InvalidOp);
  EXPECT_EQ(FaultOf([] { kv::AbsoluteAtomicMass(1e300, 1e-300); }), Fault::Overflow);
}

// ---- Electronics ------------------------------------------------------------------------

class Electronics : public LibraryReports {
 protected:
  // The values are positional, and several rows below repeat them with one or two changed. The
  // first five are P, Umax, Umin, frec and fmain, and the last is the base life Lo.
  static constexpr kv::CapacitorDesign kDefaults{1.0, 6.0, 0.0, 100, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6};

  // Puts the results into one list for a single comparison. The first three entries are the same
  // capacitance in different units, each a factor of a million apart.
  static std::vector<std::string> Shown(const kv::CapacitorLife& l) {
    return {Text(l.minCapacitance), Text(l.minCapacitanceMicro), Text(l.minCapacitancePico), Text(l.chargeTime),
            Text(l.dischargeTime),  Text(l.chargePeak),          Text(l.chargeRms),          Text(l.dischargePeak),
            Text(l.dischargeRms),   Text(l.rippleRms),           Text(l.coreTemp),           Text(l.life)};
  }
};

TEST_F(Electronics, CapacitorLifeDigitForDigit) {
  struct Case {
    const char* name;
    kv::CapacitorDesign in;
    std::vector<std::string> out;
    QStringList reports;
  };
  // For the defaults the minimum capacitance is 2 × 1 ÷ (6² × 100) = 0.000556. The charge time is
  // acos(0 ÷ 6) ÷ (2π × 50) = 0.005, which leaves 1 ÷ 100 − 0.005 = 0.005 for the discharge. Both
  // peaks are 0.0075 × 6 ÷ 0.005 = 9.
  const Case cases[] = {
      // A full discharge every cycle: I_RMS = √(2 × 6.36396103067893²) = 9, Ploss 16.2 W,
      // Tcore = 80 + 16.2 × 0.2, Lx = Lo × 2^3.676.
      {"defaults", kDefaults,
       {"0.000555555555555556", "555.555555555556", "555555555.555556", "0.005", "0.005", "9", "6.36396103067893",
        "9", "6.36396103067893", "9", "83.24", "12781630.6631864"},
       {}},
      // The discharge is shorter than the charge, so its mean square is the larger one; the root
      // of the sum takes it without a report.
      {"fmain 40", {1.0, 6.0, 0.0, 100, 40, 0.0075, 0.2, 80, 0.2, 120, 1e6},
       {"0.000555555555555556", "555.555555555556", "555555555.555556", "0.00625", "0.00375", "7.2",
        "5.69209978830308", "12", "7.34846922834953", "9.2951600308978", "83.456", "12591689.7994377"},
       {}},
      // The discharge time turns negative: one root of a negative number, then the power of a
      // not-a-number exponent.
      {"frec 300", {1.0, 6.0, 0.0, 300, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6},
       {"0.000185185185185185", "185.185185185185", "185185185.185185", "0.005", "-0.00166666666666667", "9",
        "11.0227038425243", "-27", "NAN", "NAN", "NAN", "INF"},
       {"sqrt: DOMAIN error", "pow: OVERFLOW error"}},
      {"Umin above Umax", {1.0, 6.0, 7, 100, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6},
       {"-0.00153846153846154", "-1538.46153846154", "-1538461538.46154", "NAN", "NAN", "NAN", "NAN", "NAN", "NAN",
        "NAN", "NAN", "INF"},
       {"acos: DOMAIN error", "pow: OVERFLOW error"}},
      {"ripple 6 to 4.5", {1.0, 6.0, 4.5, 100, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6},
       {"0.00126984126984127", "1269.84126984127", "1269841269.84127", "0.00230053456162616", "0.00769946543837384",
        "4.89016778432914", "2.34551460395587", "1.46114039864773", "1.28210098996869", "2.6730547517492",
        "80.285808868234", "15686146.9209368"},
       {}},
      // Every input different, and the mains frequency apart from twice the ripple frequency.
      {"all fields", {20, 15, 12, 120, 60, 0.0047, 0.05, 60, 8, 105, 5000},
       {"0.00411522633744856", "4115.22633744856", "4115226337.44856", "0.00170693970582611", "0.00662639362750722",
        "8.26039721958192", "3.73852806536645", "2.12785427377399", "1.89745340686553", "4.19248393279667",
        "67.0307686107033", "69495.6722596105"},
       {}},
  };
  for (const Case& c : cases) {
    // The fixture lives for the whole test, so without this the reports of one row would be
    // counted against the next.
    reports.clear();
    EXPECT_EQ(Shown(kv::CapacitorLifeOf(c.in)), c.out) << c.name;
    // The order of the reports is compared too, so it also pins the order in which the calculation
    // reaches the library calls.
    EXPECT_EQ(reports, c.reports) << c.name;
  }
}

TEST_F(Electronics, FaultsRaiseBeforeLaterLibraryCalls) {
  struct Case {
    const char* name;
    kv::CapacitorDesign in;
    Fault fault;
  };
  // In the last row each peak is 1.2e151 × 6 ÷ 0.005 = 1.44e154 and each mean square half its
  // square, about 1.04e308. Their sum, 2.07e308, is beyond the largest double, so storing it
  // raises before the root is taken.
  const Case cases[] = {
      {"Umax = Umin", {1.0, 6.0, 6, 100, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6}, Fault::ZeroDivide},
      {"Umax = Umin, P = 0", {0, 6.0, 6, 100, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6}, Fault::InvalidOp},
      {"frec 0", {1.0, 6.0, 0.0, 0, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6}, Fault::ZeroDivide},
      {"fmain 0", {1.0, 6.0, 0.0, 100, 0, 0.0075, 0.2, 80, 0.2, 120, 1e6}, Fault::ZeroDivide},
      {"Cmin beyond the double range", {1e300, 6.0, 0.0, 1e-10, 50, 0.0075, 0.2, 80, 0.2, 120, 1e6},
       Fault::Overflow},
      // Each mean square fits a double, their sum does not.
      {"I_RMS squared beyond the double range", {1.0, 6.0, 0.0, 100, 50, 1.2e151, 0.2, 80, 0.2, 120, 1e6},
       Fault::Overflow},
  };
  for (const Case& c : cases) {
    reports.clear();
    EXPECT_EQ(FaultOf([&] { kv::CapacitorLifeOf(c.in); }), c.fault) << c.name;
    // An empty list shows that the fault stopped the calculation at its own step. Had it carried
    // on with NaN or infinity, a later root, arc cosine or power could have reported.
    EXPECT_TRUE(reports.isEmpty()) << c.name;
  }
}
