#include "models/TemperatureIntegral.h"

#include <cmath>
#include <limits>

#include <boost/math/special_functions/expint.hpp>

#include "calc/PhysicalConstants.h"

namespace tsc::models {

double BoltzmannEv() { return kCodataBoltzmannEv; }

namespace {

// The continued fraction of E_n, E2(x) = e^-x / (x + 2 - 1·2/(x + 4 - 2·3/(x + 6 - ...))), by
// modified Lentz, to the last bit.
double ScaledE2ByLentz(double x) {
  constexpr double tiny = 1e-300;
  double b = x + 2, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -static_cast<double>(i) * (1 + i);
    b += 2;
    d = 1 / (an * d + b);
    c = b + an / c;
    const double step = c * d;
    h *= step;
    if (std::abs(step - 1) < 1e-16) break;
  }
  return h;
}

}  // namespace

// Below x = 1 from Boost's E2, below 3 by Lentz; above as the fraction's N-th convergent A_N/B_N by
// the forward recurrence, three times as fast (multiplications alone, one division at the end, no
// overflow for these N; below x = 3 its rounding would reach 1e-14). N is where the fraction has
// settled to the last bit at the smallest x of each range (it needs fewer terms as x grows).
double ScaledE2(double x) {
  if (!(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return 1;
  if (x < 1) return std::exp(x) * boost::math::expint(2, x);
  if (x < 3) return ScaledE2ByLentz(x);
  if (std::isinf(x)) return 0;
  const int N = x >= 50 ? 10 : x >= 20 ? 14 : x >= 10 ? 19 : 41;
  // A_k = b_k A_(k-1) + a_k A_(k-2) with b_k = x + 2k, a_1 = 1, a_k = -(k-1)k; A_(-1) = 1, A_0 = 0.
  double A0 = 1, A1 = 0, B0 = 0, B1 = 1;
  for (int k = 1; k <= N; ++k) {
    const double a = k == 1 ? 1.0 : -static_cast<double>(k - 1) * k, b = x + 2 * k;
    const double A = b * A1 + a * A0, B = b * B1 + a * B0;
    A0 = A1;
    A1 = A;
    B0 = B1;
    B1 = B;
  }
  return A1 / B1;
}

double Boltzmann(double E, double T) { return T > 0 ? std::exp(-E / (BoltzmannEv() * T)) : 0.0; }

double TemperatureIntegral(double E, double T) {
  if (!(T > 0)) return 0;
  const double x = E / (BoltzmannEv() * T);
  return T * std::exp(-x) * ScaledE2(x);
}

double TemperatureIntegral(double E, double T0, double T) {
  if (!(T > T0)) return 0;
  return TemperatureIntegral(E, T) - TemperatureIntegral(E, T0);
}

}  // namespace tsc::models
