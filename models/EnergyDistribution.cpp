#include "models/EnergyDistribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "models/Derivative.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// At most 2^6 intervals of 61 points: where rounding keeps the error estimate above the tolerance
// (a very narrow density), deeper bisection would only cost time.
constexpr unsigned kMaxDepth = 6;
// Below this width (eV) the gradient comes from differences of the curve, not from the integrals.
constexpr double kNarrowWidth = 1e-3;

bool Valid(const TEnergyDistribution& d, double beta, double T0, double T) {
  return std::isfinite(d.n0) && d.n0 >= 0 && std::isfinite(d.E0) && d.E0 > 0 && std::isfinite(d.width) &&
         d.width >= 0 && std::isfinite(d.s) && d.s > 0 && std::isfinite(beta) && beta > 0 && std::isfinite(T0) &&
         T0 >= 0 && std::isfinite(T) && T >= 0;
}

double Density(const TEnergyDistribution& d, double E) {
  if (d.density == TEnergyDensity::Gaussian) {
    const double z = (E - d.E0) / d.width;
    return std::exp(-0.5 * z * z) / (d.width * std::sqrt(2 * std::numbers::pi));
  }
  return E < d.E0 ? 0.0 : std::exp(-(E - d.E0) / d.width) / d.width;
}

// The density's range of integration.
struct TRange {
  double lo, hi;
};
TRange RangeOf(const TEnergyDistribution& d) {
  const bool gauss = d.density == TEnergyDensity::Gaussian;
  return {std::max(gauss ? d.E0 - 9 * d.width : d.E0, 1e-6), gauss ? d.E0 + 9 * d.width : d.E0 + 40 * d.width};
}

// ∫ g(E) weight(E) kernel(E) dE over the density's range.
template <class Weight>
double OverEnergies(const TEnergyDistribution& d, double beta, double T0, double T, const Weight& weight) {
  const TRange r = RangeOf(d);
  if (!(r.hi > r.lo)) return 0;
  auto integrand = [&](double E) { return Density(d, E) * weight(E) * FirstOrderKernel(E, d.s, beta, T0, T); };
  double error = 0;
  return boost::math::quadrature::gauss_kronrod<double, 61>::integrate(integrand, r.lo, r.hi, kMaxDepth, 1e-10, &error);
}

double OverEnergies(const TEnergyDistribution& d, double beta, double T0, double T) {
  return OverEnergies(d, beta, T0, T, [](double) { return 1.0; });
}

// ∂I/∂E0 and ∂I/∂width from the density's derivatives under the integral (the exponential density's
// edge moves with E0: its kernel there enters too); ∂I/∂s from the kernel's, k (1/s - F/β).
std::array<double, 3> AnalyticDerivatives(const TEnergyDistribution& d, double beta, double T0, double T) {
  const double w = d.width, E0 = d.E0;
  std::array<double, 3> out{};
  if (d.density == TEnergyDensity::Gaussian) {
    out[0] = OverEnergies(d, beta, T0, T, [&](double E) { return (E - E0) / (w * w); });
    out[1] = OverEnergies(d, beta, T0, T, [&](double E) { return (E - E0) * (E - E0) / (w * w * w) - 1 / w; });
  } else {
    out[0] = (OverEnergies(d, beta, T0, T) - FirstOrderKernel(E0, d.s, beta, T0, T)) / w;
    out[1] = OverEnergies(d, beta, T0, T, [&](double E) { return (E - E0) / (w * w) - 1 / w; });
  }
  out[2] = OverEnergies(d, beta, T0, T,
                        [&](double E) { return 1 / d.s - TemperatureIntegral(E, T0, T) / beta; });
  for (double& v : out) v *= d.n0;
  return out;
}

}  // namespace

double FirstOrderKernel(double E, double s, double beta, double T0, double T) {
  if (T <= T0 || T == 0) return 0;
  const double x = E / (BoltzmannEv() * T);
  return s * std::exp(-x - s / beta * TemperatureIntegral(E, T0, T));
}

double DistributionIntensity(const TEnergyDistribution& d, double beta, double T0, double T) {
  if (!Valid(d, beta, T0, T)) return kNaN;
  if (T < T0 || d.n0 == 0) return 0;
  if (d.width == 0) return d.n0 * FirstOrderKernel(d.E0, d.s, beta, T0, T);
  return d.n0 * OverEnergies(d, beta, T0, T);
}

TDistributionValue DistributionIntensityGradient(const TEnergyDistribution& d, double beta, double T0, double T) {
  TDistributionValue out{DistributionIntensity(d, beta, T0, T), {}};
  if (std::isnan(out.I)) {
    out.gradient.fill(kNaN);
    return out;
  }
  out.gradient[0] = d.n0 > 0 ? out.I / d.n0 : DistributionIntensity({d.density, 1, d.E0, d.width, d.s}, beta, T0, T);
  if (d.width >= kNarrowWidth && T > T0) {
    const std::array<double, 3> a = AnalyticDerivatives(d, beta, T0, T);
    std::copy(a.begin(), a.end(), out.gradient.begin() + 1);
    return out;
  }
  // A very narrow density: differences of the curve, one-sided in the width.
  auto withE0 = [&](double v) { TEnergyDistribution q = d; q.E0 = v; return DistributionIntensity(q, beta, T0, T); };
  auto withWidth = [&](double v) { TEnergyDistribution q = d; q.width = v; return DistributionIntensity(q, beta, T0, T); };
  auto withS = [&](double v) { TEnergyDistribution q = d; q.s = v; return DistributionIntensity(q, beta, T0, T); };
  out.gradient[1] = RichardsonDerivative(withE0, d.E0);
  out.gradient[2] = OneSidedDerivative(withWidth, d.width, 1e-5);
  out.gradient[3] = RichardsonDerivative(withS, d.s);
  return out;
}

}  // namespace tsc::models
