#include "models/Otor.h"

#include <cmath>
#include <limits>

#include <boost/math/special_functions/lambert_w.hpp>

#include "models/Derivative.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Where exp(L) and exp(-L) are still normal doubles; beyond, W comes from Newton steps in logs.
constexpr double kLogRange = 700;
// |1 - R|/a below which the series in (1-R)/a replaces the closed form near R = 1.
constexpr double kSeriesLimit = 1e-6;

bool Valid(const TOtorTrap& t, const THeatingRamp& r, double T) {
  return std::isfinite(t.n0) && t.n0 > 0 && std::isfinite(t.N) && t.N >= t.n0 && std::isfinite(t.E) && t.E > 0 &&
         std::isfinite(t.s) && t.s > 0 && std::isfinite(t.R) && t.R >= 0 && std::isfinite(r.beta) && r.beta > 0 &&
         std::isfinite(r.T0) && r.T0 >= 0 && std::isfinite(T) && T >= 0;
}

// Near R = 1, with ε = (1-R)/a and V = 1 + g/a, the root of v + ε ln v = V to O(ε³):
// v = V - ε ln V + ε² ln V / V.
double SeriesRoot(double epsilon, double V) {
  const double lnV = std::log(V);
  return V - epsilon * lnV + epsilon * epsilon * lnV / V;
}

// The closed form for R != 1 (see Otor.h), from ln|z|.
double LambertRoot(double a, double g, double R) {
  if (R < 1) {
    const double kappa = a / (1 - R);
    return LambertW0OfLog(std::log(kappa) + (a + g) / (1 - R)) / kappa;
  }
  const double kappa = a / (R - 1);
  return -LambertWm1OfLog((a + g) / (R - 1) - std::log(kappa)) / kappa;
}

}  // namespace

double OtorInverseFraction(double a, double g, double R) {
  if (R == 0) return std::exp(g);
  const double epsilon = (1 - R) / a;
  double v = std::abs(epsilon) < kSeriesLimit ? SeriesRoot(epsilon, 1 + g / a) : LambertRoot(a, g, R);
  if (!std::isfinite(v)) return v;
  // One Newton step on a v + (1-R) ln v = a + g, in the form scaled by a.
  const double f = v + epsilon * std::log(v) - (1 + g / a);
  return v - f / (1 + epsilon / v);
}

double LambertW0OfLog(double L) {
  if (std::isnan(L)) return kNaN;
  if (L < kLogRange) return boost::math::lambert_w0(std::exp(L));
  // w + ln w = L, from w = L - ln L.
  double w = L - std::log(L);
  for (int i = 0; i < 6; ++i) w -= (w + std::log(w) - L) / (1 + 1 / w);
  return w;
}

double LambertWm1OfLog(double L) {
  if (!(L >= 1)) return kNaN;
  if (L < kLogRange) {
    const double z = std::max(-std::exp(-L), -std::exp(-1.0));
    if (z <= -std::exp(-1.0)) return -1;
    return boost::math::lambert_wm1(z);
  }
  // p - ln p = L with W = -p, from p = L + ln L.
  double p = L + std::log(L);
  for (int i = 0; i < 6; ++i) p -= (p - std::log(p) - L) / (1 - 1 / p);
  return -p;
}

double OtorOccupancy(const TOtorTrap& trap, const THeatingRamp& ramp, double T) {
  if (!Valid(trap, ramp, T)) return kNaN;
  const double g = trap.s / ramp.beta * TemperatureIntegral(trap.E, ramp.T0, T);
  if (g == 0) return trap.n0;
  const double v = OtorInverseFraction(trap.R * trap.N / trap.n0, g, trap.R);
  return std::isinf(v) ? 0.0 : trap.n0 / v;
}

double OtorIntensity(const TOtorTrap& trap, const THeatingRamp& ramp, double T) {
  const double n = OtorOccupancy(trap, ramp, T);
  if (std::isnan(n)) return kNaN;
  if (T < ramp.T0 || n == 0) return 0;
  return trap.s * Boltzmann(trap.E, T) * n * (n / (trap.R * trap.N + (1 - trap.R) * n));
}

TOtorValue OtorIntensityGradient(const TOtorTrap& trap, const THeatingRamp& ramp, double T) {
  TOtorValue out{OtorIntensity(trap, ramp, T), {}};
  auto withN0 = [&](double v) { TOtorTrap t = trap; t.n0 = v; return OtorIntensity(t, ramp, T); };
  auto withE = [&](double v) { TOtorTrap t = trap; t.E = v; return OtorIntensity(t, ramp, T); };
  auto withS = [&](double v) { TOtorTrap t = trap; t.s = v; return OtorIntensity(t, ramp, T); };
  auto withR = [&](double v) { TOtorTrap t = trap; t.R = v; return OtorIntensity(t, ramp, T); };
  // n0 may not pass N (a full trap is stepped downwards), R not below 0 (R = 0 upwards).
  const bool full = trap.n0 * (1 + 1e-4) > trap.N;
  out.gradient[kOtorN0] = full ? OneSidedDerivative(withN0, trap.n0, -1e-4 * trap.n0)
                               : RichardsonDerivative(withN0, trap.n0);
  out.gradient[kOtorE] = RichardsonDerivative(withE, trap.E);
  out.gradient[kOtorS] = RichardsonDerivative(withS, trap.s);
  out.gradient[kOtorR] = trap.R >= 1e-4 ? RichardsonDerivative(withR, trap.R) : OneSidedDerivative(withR, trap.R, 1e-6);
  return out;
}

}  // namespace tsc::models
