#include "models/TemperatureIntegral.h"

#include <cmath>
#include <limits>

#include <boost/math/special_functions/expint.hpp>

#include "calc/PhysicalConstants.h"

namespace tsc::models {

double BoltzmannEv() { return kCodataBoltzmannEv; }

// Below x = 1 from Boost's E2; above by the continued fraction of E_n (modified Lentz):
//   E2(x) = e^-x / (x + 2 - 1·2/(x + 4 - 2·3/(x + 6 - ...)))
double ScaledE2(double x) {
  if (!(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return 1;
  if (x < 1) return std::exp(x) * boost::math::expint(2, x);
  if (std::isinf(x)) return 0;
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
