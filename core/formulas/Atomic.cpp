/*
 * Turns the atomic dialogs' inputs into results, by one-line formulas and by three multi-step ones
 * that fill a struct. Operands are widened to Ext so that a chain runs at extended precision, and
 * StoreDouble rounds it where a value is kept. Where a later step reads a stored field it gets the
 * rounded value, so moving a StoreDouble or regrouping a product can change the last digits.
 */
#include "core/formulas/Atomic.h"

#include "core/MathLib.h"
#include "core/formulas/Constants.h"

namespace kv {

namespace {

constexpr double kAvogadro = 6.0221367e23;
constexpr double kNeutronMass = 1.6749286e-27;
// The power's exponent is the double nearest 1/3; the volume's factor is the extended one.
constexpr double kCubeRootExponent = 0.3333333333333333;
constexpr long double kOneThird = 1.0L / 3.0L;
constexpr double kElementaryCharge = 1.60217733e-19;
// 4π·ε0 with ε0 = 8.85418781762e-12 F/m, as one double.
constexpr double kCoulombDenominator = 1.1126500560535693e-10;

}  // namespace

double AreaRatio(double part, double whole) { return StoreDouble(Ext(part) / whole); }

Ext AsPercent(double fraction) { return Ext(fraction) * 100; }

double AtomCount(double mass, double atomicWeight) { return StoreDouble(((Ext(mass) / atomicWeight) * kAvogadro) * 1000); }

double SpontaneousNeutrons(double atoms, double percent) { return StoreDouble((Ext(atoms) * percent) * 0.01); }

// With n = 100, s = 0, p = 0.5 and k = 2.5 the level is 100 × 0.5 × 2.5 + 100 = 225, the growth
// 2.25 and chainReaction true. An n of zero raises at the growth division.
NeutronLevel NextNeutronLevel(double n, double s, double p, double k) {
  NeutronLevel level{};
  level.neutrons = StoreDouble(((Ext(n) + s) * p) * k + n);
  level.growth = StoreDouble(Ext(level.neutrons) / n);
  level.chainReaction = Ext(level.neutrons) > n;
  return level;
}

Nucleus NucleusOf(double massNumber) {
  const double a = massNumber;
  Nucleus nucleus{};
  nucleus.radius = StoreDouble(Ext(Pow(a, kCubeRootExponent)) * 1.2e-15);
  const double r = nucleus.radius;
  nucleus.volume = StoreDouble(((((Ext(r) * r) * r) * kPi) * 4) * kOneThird);
  nucleus.numberDensity = StoreDouble(Ext(a) / nucleus.volume);
  nucleus.massDensity = StoreDouble((Ext(a) / nucleus.volume) * kNeutronMass);
  return nucleus;
}

Scattering RutherfordScattering(double m, double z1, double z2, double v) {
  const double e = kElementaryCharge;
  Scattering s{};
  s.closestApproach = StoreDouble(((((Ext(2) * z1) * z2) * e) * e) / (((Ext(kCoulombDenominator) * m) * v) * v));
  // Built on the stored distance, this comes to m·v²/2 up to rounding, since the charges cancel
  // against those in d.
  s.energy = StoreDouble((((Ext(z1) * z2) * e) * e) / (Ext(kCoulombDenominator) * s.closestApproach));
  s.kineticEnergy = StoreDouble(((Ext(0.5) * v) * v) * m);
  return s;
}

double AbsoluteAtomicMass(double atomicWeight, double avogadro) { return StoreDouble(Ext(atomicWeight) / avogadro); }

}  // namespace kv
