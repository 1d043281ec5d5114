/*
 * Evaluates the force, power and rotation formulas as left-to-right chains at extended precision,
 * rounded by StoreDouble except for the horsepower. PowerOf and RotationOf fill their structs in
 * sequence, and later steps read fields already stored, so the assignments cannot be reordered
 * freely.
 */
#include "core/formulas/Mechanics.h"

#include "core/formulas/Constants.h"

namespace kv {

namespace {

// 1 divided by the double nearest 735.4988, held at extended precision.
constexpr long double kHpPerWatt = 1.0L / 735.4988;
// Revolutions per minute to per second: a multiplication by the constant 1/60.
constexpr long double kPerMinute = 1.0L / 60.0L;

}  // namespace

double Acceleration(double force, double mass) { return StoreDouble(Ext(force) / mass); }

Power PowerOf(double force, double speed) {
  Power power{};
  power.watts = StoreDouble(Ext(force) * speed);
  power.horsepower = Ext(power.watts) * kHpPerWatt;
  return power;
}

double SpeedFromPower(double power, double force) { return StoreDouble(Ext(power) / force); }

double ForceFromPower(double power, double speed) { return StoreDouble(Ext(power) / speed); }

Rotation RotationOf(double m, double d, double n, double p, double g) {
  // Products run left to right.
  Rotation r{};
  // At d = 2 and n = 60 the body turns once a second: speed is 2π m/s and angularSpeed 2π per
  // second.
  r.speed = StoreDouble(Ext(kPi) * d * n * kPerMinute);
  r.angularSpeed = StoreDouble(Ext(kTwoPi) * n * kPerMinute);
  // An n of zero passes the two speeds above and raises at this division.
  r.torque = StoreDouble(Ext(9549) * p / n);
  r.circumferentialForce = StoreDouble(Ext(1000) * p / r.speed);
  r.angularAcceleration = StoreDouble(Ext(26) / d);
  r.acceleration = StoreDouble(Ext(r.angularAcceleration) * d * 0.5);
  r.inertia = StoreDouble(Ext(m) * d * d * 0.25);
  r.accelerationTorque = StoreDouble(Ext(r.inertia) * r.angularAcceleration);
  r.accelerationPower = StoreDouble(Ext(r.inertia) * r.angularAcceleration * r.angularSpeed);
  r.flywheelMoment = StoreDouble(Ext(4) * g * r.inertia);
  r.kineticEnergy = StoreDouble(Ext(m) * r.speed * r.speed * 0.5);
  // This is v²/r written with the diameter: r = d/2 turns it into 2·v²/d.
  r.radialAcceleration = StoreDouble(Ext(2) * r.speed * r.speed / d);
  r.centrifugalForce = StoreDouble(Ext(2) * m * r.speed * r.speed / d);
  return r;
}

}  // namespace kv
