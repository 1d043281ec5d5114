#pragma once
// The run-time mathematics library of the calculators. An error does not raise: the function
// shows its own box ("pow: DOMAIN error", caption = the program file's name, error icon, OK,
// in front of all windows) and returns its error value, and the calculation goes on.
//   DOMAIN   -> NaN   (negative base with a non-integer exponent, sqrt of a negative,
//                      acos outside -1..1)
//   SING     -> +-INF (pow of zero with a negative exponent)
//   OVERFLOW -> +-INF (result beyond the double range; pow with a non-finite exponent: +INF)
// NaN arguments (other than a pow exponent) give NaN silently, an infinite pow base its limit;
// underflow gives 0 silently.
#include <QString>

namespace kv {

class MathErrorReporter {
 public:
  virtual ~MathErrorReporter() = default;
  // text: "pow: DOMAIN error". May throw; the calculation goes on regardless.
  virtual void Report(const QString& text) = 0;
};
// nullptr: errors are not reported (the error values still flow through). The caller keeps
// ownership.
void SetMathErrorReporter(MathErrorReporter* reporter);

// While it lives, this thread's errors go to reporter instead (a sweep collects them per point
// rather than showing a box for each).
class ScopedMathErrorReporter {
 public:
  explicit ScopedMathErrorReporter(MathErrorReporter* reporter);
  ~ScopedMathErrorReporter();
  ScopedMathErrorReporter(const ScopedMathErrorReporter&) = delete;
  ScopedMathErrorReporter& operator=(const ScopedMathErrorReporter&) = delete;

 private:
  MathErrorReporter* previous_;
};

double Pow(double x, double y);
double Sqrt(double x);
double Acos(double x);

}  // namespace kv
