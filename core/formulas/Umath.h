#pragma once
// Plane-area formulas shared by the area dialogs and the neutron dialog. Products are formed at
// extended precision and stored as a double; a result beyond the double range raises
// kv::EOverflow there, and an invalid operation kv::EInvalidOp.

// length × width.
double CalcRectArea(double length, double width);
// radius × radius × 3.141592653589793, multiplied in that order.
double CalcCircleArea(double radius);
