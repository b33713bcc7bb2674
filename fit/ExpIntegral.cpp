#include "fit/ExpIntegral.h"

#include <cmath>
#include <limits>

namespace tsc {
namespace {

constexpr long double kEulerGamma = 0.577215664901532860606512090082402431L;
constexpr int kMaxTerms = 1000;
// Below this x the continued fraction needs dozens of terms and the series cancels; both then run
// in long double (64-bit mantissa on x86-64) so that the double result keeps its last bits.
constexpr double kExtendedBelow = 8;

// e^x E_n(x) for x >= 1 by the continued fraction
//   E_n(x) = e^-x (1/(x+n-) 1·n/(x+n+2-) 2(n+1)/(x+n+4-) ...)
// evaluated by the modified Lentz method; it converges in a few dozen terms at x = 1 and faster
// beyond.
template <typename Real>
Real ScaledContinuedFraction(int n, Real x) {
  constexpr Real tiny = 1e-300;
  constexpr Real epsilon = std::numeric_limits<Real>::epsilon();
  Real b = x + n;
  Real c = 1 / tiny;
  Real d = 1 / b;
  Real h = d;
  for (int i = 1; i <= kMaxTerms; ++i) {
    const Real a = -static_cast<Real>(i) * (n - 1 + i);
    b += 2;
    d = 1 / (a * d + b);
    c = b + a / c;
    const Real delta = c * d;
    h *= delta;
    if (std::fabs(delta - 1) <= epsilon) break;
  }
  return h;
}

double ScaledContinuedFraction(int n, double x) {
  return x < kExtendedBelow ? static_cast<double>(ScaledContinuedFraction<long double>(n, x))
                            : ScaledContinuedFraction<double>(n, x);
}

// E1(x) for 0 < x < 1 by its power series  -γ - ln x - Σ (-x)^k / (k k!), in long double.
long double E1Series(long double x) {
  constexpr long double epsilon = std::numeric_limits<long double>::epsilon();
  long double sum = 0;
  long double term = 1;
  for (int k = 1; k <= kMaxTerms; ++k) {
    term *= -x / k;
    const long double add = term / k;
    sum += add;
    if (std::fabs(add) <= epsilon * std::fabs(sum) * 0.5L) break;
  }
  return -kEulerGamma - std::log(x) - sum;
}

}  // namespace

double ExpIntegralE1(double x) {
  if (!(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return std::numeric_limits<double>::infinity();
  if (x < 1) return static_cast<double>(E1Series(x));
  if (std::isinf(x)) return 0;
  if (x < kExtendedBelow) return static_cast<double>(ScaledContinuedFraction<long double>(1, x) * std::exp(static_cast<long double>(-x)));
  // e^-x underflows past x of about 745; the scaled value is about 1/x there.
  return ScaledContinuedFraction<double>(1, x) * std::exp(-x);
}

double ScaledExpIntegral(int n, double x) {
  if (!(x >= 0) || (n != 1 && n != 2)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return n == 1 ? std::numeric_limits<double>::infinity() : 1.0;
  if (std::isinf(x)) return 0;
  if (x >= 1) return ScaledContinuedFraction(n, x);
  const long double e1 = E1Series(x);
  const long double ex = std::exp(static_cast<long double>(x));
  // E2(x) = e^-x - x E1(x).
  return static_cast<double>(n == 1 ? ex * e1 : 1 - x * ex * e1);
}

}  // namespace tsc
