/*
 * Computes pow, sqrt and acos so that a bad operand or an overflow gives a fixed error value and a
 * message instead of stopping the calculation. Special operands are settled before the library is
 * called. Messages go to the calling thread's scoped reporter, or to the shared one when that
 * thread has none.
 */
#include "core/MathLib.h"

#include <cfenv>
#include <cmath>
#include <limits>


namespace kv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

MathErrorReporter* g_reporter = nullptr;
thread_local MathErrorReporter* t_reporter = nullptr;

// The calculation goes on with the error value.
double Report(const char* function, const char* kind, double errorValue) {
  if (MathErrorReporter* reporter = t_reporter ? t_reporter : g_reporter) {
    try {
      reporter->Report(QStringLiteral("%1: %2 error").arg(QLatin1String(function), QLatin1String(kind)));
    } catch (...) {
      // A report that cannot be shown does not stop the calculation.
    }
  }
  return errorValue;
}

// The status flags after a library call are left as they were before it.
class KeepFpuFlags {
 public:
  // Also clears the flags and turns traps off, so a fault inside the call cannot trap; the
  // destructor drops whatever flags it raised.
  KeepFpuFlags() { std::feholdexcept(&env_); }
  ~KeepFpuFlags() { std::fesetenv(&env_); }
  KeepFpuFlags(const KeepFpuFlags&) = delete;
  KeepFpuFlags& operator=(const KeepFpuFlags&) = delete;

 private:
  std::fenv_t env_;
};

// Finite y only; beyond 2^53 every double is even.
bool IsOddInteger(double y) {
  // fmod keeps the sign of y (-3 gives -1), hence the test against 0, not 1.
  return std::fabs(y) < 9007199254740992.0 && std::trunc(y) == y && std::fmod(y, 2.0) != 0;
}

}  // namespace

void SetMathErrorReporter(MathErrorReporter* reporter) { g_reporter = reporter; }

ScopedMathErrorReporter::ScopedMathErrorReporter(MathErrorReporter* reporter) : previous_(t_reporter) {
  // Scopes nest, so they must end in reverse order on the same thread.
  t_reporter = reporter;
}
ScopedMathErrorReporter::~ScopedMathErrorReporter() { t_reporter = previous_; }

double Pow(double x, double y) {
  KeepFpuFlags keep;
  if (!std::isfinite(y)) return Report("pow", "OVERFLOW", kInf);
  if (y == 0) return 1.0;
  if (std::isnan(x)) return x;
  const bool odd = IsOddInteger(y);
  if (x == 0) {
    if (y > 0) return odd ? x : 0.0;
    return Report("pow", "SING", odd && std::signbit(x) ? -kInf : kInf);
  }
  if (std::isinf(x)) {
    const bool negative = odd && x < 0;
    if (y > 0) return negative ? -kInf : kInf;
    return negative ? -0.0 : 0.0;
  }
  if (x < 0 && std::trunc(y) != y) return Report("pow", "DOMAIN", kNaN);
  const double r = std::pow(x, y);
  // Both operands are finite here, so infinity means overflow; Pow(-10, 309) keeps its minus sign.
  if (std::isinf(r)) return Report("pow", "OVERFLOW", r);
  return r;
}

double Sqrt(double x) {
  KeepFpuFlags keep;
  if (x < 0) return Report("sqrt", "DOMAIN", kNaN);
  return std::sqrt(x);
}

double Acos(double x) {
  KeepFpuFlags keep;
  // NaN fails this comparison and passes through unreported.
  if (std::fabs(x) > 1) return Report("acos", "DOMAIN", kNaN);
  return std::acos(x);
}

}  // namespace kv
