#include "fit/ExpIntegral.h"

#include <cmath>
#include <limits>

namespace tsc {
namespace {

constexpr double kEulerGamma = 0.57721566490153286061;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr int kMaxTerms = 1000;

// e^x E_n(x) for x >= 1 by the continued fraction
//   E_n(x) = e^-x (1/(x+n-) 1·n/(x+n+2-) 2(n+1)/(x+n+4-) ...)
// evaluated by the modified Lentz method; it converges in a few dozen terms at x = 1 and faster
// beyond.
double ScaledContinuedFraction(int n, double x) {
  constexpr double tiny = 1e-300;
  double b = x + n;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kMaxTerms; ++i) {
    const double a = -static_cast<double>(i) * (n - 1 + i);
    b += 2;
    d = 1 / (a * d + b);
    c = b + a / c;
    const double delta = c * d;
    h *= delta;
    if (std::fabs(delta - 1) <= kEpsilon) break;
  }
  return h;
}

// E1(x) for 0 < x < 1 by its power series  -γ - ln x - Σ (-x)^k / (k k!), whose terms fall fast
// enough there that summing them in order keeps full precision (E1 > 0.2 for x < 1).
double E1Series(double x) {
  double sum = 0;
  double term = 1;
  for (int k = 1; k <= kMaxTerms; ++k) {
    term *= -x / k;
    const double add = term / k;
    sum += add;
    if (std::fabs(add) <= kEpsilon * std::fabs(sum) * 0.5) break;
  }
  return -kEulerGamma - std::log(x) - sum;
}

}  // namespace

double ExpIntegralE1(double x) {
  if (!(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return std::numeric_limits<double>::infinity();
  if (x < 1) return E1Series(x);
  if (std::isinf(x)) return 0;
  // e^-x underflows past x of about 745; the scaled value is about 1/x there.
  return ScaledContinuedFraction(1, x) * std::exp(-x);
}

double ScaledExpIntegral(int n, double x) {
  if (!(x >= 0) || (n != 1 && n != 2)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return n == 1 ? std::numeric_limits<double>::infinity() : 1.0;
  if (std::isinf(x)) return 0;
  if (x >= 1) return ScaledContinuedFraction(n, x);
  const double e1 = E1Series(x);
  const double ex = std::exp(x);
  if (n == 1) return ex * e1;
  // E2(x) = e^-x - x E1(x); below x = 1 the two terms do not cancel (x E1(x) < 0.22 < e^-x·0.6).
  return 1 - x * ex * e1;
}

}  // namespace tsc
