#pragma once
// Mechanics formulas of the acceleration, force-and-power and rotation dialogs, beside the four
// of Upycalc. Each value is formed at extended precision and stored as a double before the next
// step uses it, unless its field says otherwise; a division by zero, an invalid operation or a
// stored result beyond the double range raises at that step (kv::EMathError).
#include "core/FloatMath.h"

namespace kv {

// F ÷ m.
double Acceleration(double force, double mass);

struct Power {
  double watts;    // F × v
  Ext horsepower;  // watts × (1 ÷ 735.4988), kept at extended precision: it is written unrounded
};
Power PowerOf(double force, double speed);
// P ÷ F.
double SpeedFromPower(double power, double force);
// P ÷ v.
double ForceFromPower(double power, double speed);

// Rotation of a body of mass m (kg) on a reference circle of diameter d (m) at n revolutions
// per minute, driven by a power p (kW), under the gravitational acceleration g (m/s²).
struct Rotation {
  double speed;                 // circumferential speed v = π · d · n / 60
  double angularSpeed;          // ω = 2π · n / 60
  double torque;                // T = 9549 · p / n
  double circumferentialForce;  // F1 = 1000 · p / v
  double angularAcceleration;   // ε = 26 / d
  double acceleration;          // α = ε · d · 0.5
  double inertia;               // J = m · d · d · 0.25
  double accelerationTorque;    // Ta = J · ε
  double accelerationPower;     // Ps = J · ε · ω
  double flywheelMoment;        // GD² = 4 · g · J
  double kineticEnergy;         // Ek = m · v · v · 0.5
  double radialAcceleration;    // ar = 2 · v · v / d
  double centrifugalForce;      // Fc = 2 · m · v · v / d
};
// Computes the fields in the order they are declared; a faulting step raises before the later
// ones are formed.
Rotation RotationOf(double m, double d, double n, double p, double g);

}  // namespace kv
