#pragma once
// Formulas of the atomic calculators: neutron collision and chain reaction, nucleus radius,
// Rutherford scattering, absolute atomic mass. Each value is formed at extended precision and
// stored as a double before the next step uses it, unless its field says otherwise; a division
// by zero, an invalid operation or a stored result beyond the double range raises at that step
// (kv::EMathError). The cross-sections themselves are CalcCircleArea of Umath.
//
// The neutron dialog writes a line after each of its steps, so those steps are separate
// functions: a faulting step then leaves the lines of the earlier ones in place.
#include "core/FloatMath.h"

namespace kv {

// part ÷ whole: the ratio of two cross-sections.
double AreaRatio(double part, double whole);
// fraction × 100, left at extended precision: the dialogs write percentages unrounded.
Ext AsPercent(double fraction);
// The atoms in a mass in kilograms of an element of the given atomic weight (grams per mole):
// ((mass ÷ atomic weight) × Avogadro's number 6.0221367e23) × 1000 grams per kilogram, the
// factor last.
double AtomCount(double mass, double atomicWeight);
// (atoms × percent) × 0.01.
double SpontaneousNeutrons(double atoms, double percent);

struct NeutronLevel {
  double neutrons;     // ((n + s) × p) × k + n
  double growth;       // neutrons ÷ n
  bool chainReaction;  // neutrons > n
};
// One level of the chain reaction from n neutrons, with s spontaneous neutrons, the probability
// p that a hit nucleus breaks and k neutrons per break. n and the results are always finite (an
// overflow raises first), so the comparison cannot raise.
NeutronLevel NextNeutronLevel(double n, double s, double p, double k);

struct Nucleus {
  double radius;         // r = A^(1/3) × 1.2e-15 m, the power from the mathematics library
  double volume;         // V = r × r × r × π × 4 × (1/3)
  double numberDensity;  // ρ0 = A ÷ V
  double massDensity;    // ρN = (A ÷ V) × 1.6749286e-27, from the unrounded quotient
};
// The power's domain error is reported by the mathematics library and the calculation goes on
// with its NaN.
Nucleus NucleusOf(double massNumber);

struct Scattering {
  double closestApproach;  // d = 2·z1·z2·e·e ÷ (4πε0·m·v·v)
  double energy;           // z1·z2·e·e ÷ (4πε0·d)
  double kineticEnergy;    // 0.5·v·v·m
};
// A particle of mass m, charge number z1 and speed v against a nucleus of charge number z2;
// e = 1.60217733e-19 C, 4πε0 = 1.1126500560535693e-10 F/m.
Scattering RutherfordScattering(double m, double z1, double z2, double v);

// atomic weight ÷ Avogadro's number, in grams.
double AbsoluteAtomicMass(double atomicWeight, double avogadro);

}  // namespace kv
