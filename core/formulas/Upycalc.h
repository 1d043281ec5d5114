#pragma once
// Mechanics formulas shared by the energy and the force dialogs. Each product or quotient is
// formed at extended precision and stored as a double; a division by zero, an invalid operation
// or a result beyond the double range raises at that step (kv::EMathError).

// The kinetic energy ½·m·v²: m × v × v × 0.5, multiplied in that order and stored once.
double CalcEnergy(double m, double v);
// m × v.
double CalcMomentum(double m, double v);
// m × a.
double CalcForce(double m, double a);
// F ÷ a.
double CalcMass(double f, double a);
