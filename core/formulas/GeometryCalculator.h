#pragma once
// The plane area calculators (core/formulas/Umath.h, Geometry.h) as calculators.
#include "core/formulas/Calculator.h"

namespace kv {

const Calculator& RectangleAreaCalculator();
// Its diameter and radius fields echo each other: each echo is a calculation of its own.
const Calculator& CircleAreaCalculator();
const Calculator& EllipseAreaCalculator();

}  // namespace kv
