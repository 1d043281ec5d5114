#pragma once
// Plane-geometry formulas of the circle's diameter/radius echo and the ellipse dialog, beside
// the two areas of Umath. Products are formed at extended precision and stored as a double;
// a result beyond the double range raises kv::EOverflow there.

namespace kv {

// diameter × 0.5.
double CircleRadius(double diameter);
// radius × 2.
double CircleDiameter(double radius);
// π/4 × a × b, multiplied in that order, with π/4 = 0.7853981633974483.
double EllipseArea(double minorAxis, double majorAxis);

}  // namespace kv
