#include "models/PeakShapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <boost/math/special_functions/expint.hpp>
#include <boost/math/tools/roots.hpp>

#include "models/Otor.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The trapezoid rule's step over the Gaussian density and the exponential density's Gauss–Legendre
// panels, in kT at 0.8 Tm: the kernel is a double exponential in E/kT, which the trapezoid rule
// integrates to about exp(-π²/step) relative.
constexpr double kGaussianStep = 0.75;
constexpr double kExponentialPanel = 2;

// ln of the intensity per n0 β (1/K) at one temperature for a rate ln(s/β), with its partial
// derivatives: in ln(s/β), in E (1/eV), in the shape parameter c and in T (1/K).
struct TLogPoint {
  double l, dRate, dE, dC, dT;
};

// x = E/kT with r = (s/β) e^-x, g = (s/β) F(E, T) and the scaled E1 that ∂F/∂E needs.
struct TArrhenius {
  double x, r, g, s1;
  TArrhenius(double lnRate, double E, double T) {
    x = E / (BoltzmannEv() * T);
    const double s2 = ScaledE2(x);
    // e^x E1(x) from e^x E2(x) = 1 - x e^x E1(x), which loses nothing for x >= 1.
    s1 = x >= 1 ? (1 - s2) / x : std::exp(x) * boost::math::expint(x);
    r = std::exp(lnRate - x);
    g = r * T * s2;
  }
  // σ ∂F/∂E = -(s/β) E1(x)/k.
  double dGdE() const { return -r * s1 / BoltzmannEv(); }
};

// OTOR with a full trap: I/(n0 β) = (s/β) e^-x / (v (R v + 1 - R)), v the root of
// R v + (1-R) ln v = R + g, dv/dg = v/D and dv/dR = -(v - 1 - ln v) v/D with D = R v + 1 - R.
TLogPoint OtorPoint(double lnRate, double E, double R, double T) {
  const TArrhenius a(lnRate, E, T);
  const double v = a.g == 0 ? 1.0 : OtorInverseFraction(R, a.g, R);
  if (!std::isfinite(v)) return {-std::numeric_limits<double>::infinity(), 0, 0, 0, 0};
  const double D = R * v + 1 - R, lnV = std::log(v);
  const double dLdV = -1 / v - R / D;
  const double q = dLdV * v / D;  // ∂ℓ/∂g
  const double dVdR = -(v - 1 - lnV) * v / D;
  return {lnRate - a.x - lnV - std::log(D), 1 + q * a.g, -a.x / E + q * a.dGdE(), -(v - 1) / D + dLdV * dVdR,
          a.x / T + q * a.r};
}

// ∂/∂b of ln(n/n0) = -ln(1 + (b-1) g)/(b-1); by its series where (b-1) g is small.
double DLogFractionDb(double b, double g) {
  const double e = b - 1, y = e * g;
  if (std::abs(y) < 1e-4) return g * g * (0.5 - 2 * y / 3 + 0.75 * y * y);
  return std::log1p(y) / (e * e) - g / (e * (1 + y));
}

// General order exactly: I/(n0 β) = (s/β) e^-x (n/n0)^b (GeneralOrder.h).
TLogPoint GeneralOrderPoint(double lnRate, double E, double b, double T) {
  const TArrhenius a(lnRate, E, T);
  const double P = 1 + (b - 1) * a.g;
  const double lnFraction = b == 1 ? -a.g : -std::log1p((b - 1) * a.g) / (b - 1);
  const double dLdG = -b / P;
  return {lnRate - a.x + b * lnFraction, 1 + dLdG * a.g, -a.x / E + dLdG * a.dGdE(),
          lnFraction + b * DLogFractionDb(b, a.g), a.x / T + dLdG * a.r};
}

using TPointFunction = TLogPoint (*)(double, double, double, double);

TPointFunction PointOf(TPeakShape shape) { return shape == TPeakShape::Otor ? OtorPoint : GeneralOrderPoint; }

// ln(s/β) where the curve peaks at Tm (dℓ/dT = 0, which falls as the rate grows), from the
// first-order value, by widening a bracket and TOMS 748; NaN where there is no root.
double PeakRate(TPointFunction point, double E, double c, double Tm) {
  const double xm = E / (BoltzmannEv() * Tm);
  const auto h = [&](double lnRate) { return point(lnRate, E, c, Tm).dT * Tm; };
  double lo = std::log(xm / Tm) + xm - 1, hi = lo + 2, step = 2;
  for (int i = 0; i < 60 && !(h(lo) > 0); ++i, step *= 2) lo -= step;
  step = 2;
  for (int i = 0; i < 60 && !(h(hi) < 0); ++i, step *= 2) hi += step;
  const double hLo = h(lo), hHi = h(hi);
  if (!(hLo > 0 && hHi < 0)) return kNaN;
  std::uintmax_t iterations = 200;
  const auto root = boost::math::tools::toms748_solve(h, lo, hi, hLo, hHi,
                                                      boost::math::tools::eps_tolerance<double>(50), iterations);
  return (root.first + root.second) / 2;
}

// The rate of the peak and its derivatives in E, Tm and c by the implicit function theorem, the
// partial derivatives of dℓ/dT at Tm by central differences.
struct TPeakRate {
  double lnRate;
  std::array<double, 3> d;  // ∂ ln(s/β) / ∂(E, Tm, c)
};
TPeakRate RateOfPeak(TPointFunction point, const TShapedPeak& p) {
  TPeakRate out{PeakRate(point, p.E, p.c, p.Tm), {}};
  if (!std::isfinite(out.lnRate)) return out;
  const auto h = [&](double lnRate, double E, double c, double Tm) { return point(lnRate, E, c, Tm).dT; };
  const auto diff = [](const auto& f, double v, double step) { return (f(v + step) - f(v - step)) / (2 * step); };
  const double dRate = diff([&](double v) { return h(v, p.E, p.c, p.Tm); }, out.lnRate, 1e-5);
  const double dE = diff([&](double v) { return h(out.lnRate, v, p.c, p.Tm); }, p.E, 1e-6 * p.E);
  const double dTm = diff([&](double v) { return h(out.lnRate, p.E, p.c, v); }, p.Tm, 1e-6 * p.Tm);
  // The shape parameter may sit at the edge of its range (b = 1, R near 0): one-sided there.
  const double step = 1e-6 * std::max(p.c, 1e-2);
  const auto inC = [&](double v) { return h(out.lnRate, p.E, v, p.Tm); };
  const double dC = p.c - step < (point == OtorPoint ? 0.0 : 1.0) ? (inC(p.c + step) - inC(p.c)) / step : diff(inC, p.c, step);
  out.d = {-dE / dRate, -dTm / dRate, -dC / dRate};
  return out;
}

// Every T of one peak through its log points, relative to the maximum at Tm.
void AddPeakOfMaximum(TPointFunction point, const TShapedPeak& p, std::span<const double> T, std::span<double> sum,
                      double* const* columns) {
  const TPeakRate rate = RateOfPeak(point, p);
  const TLogPoint m = std::isfinite(rate.lnRate) ? point(rate.lnRate, p.E, p.c, p.Tm) : TLogPoint{kNaN, 0, 0, 0, 0};
  for (std::size_t i = 0; i < T.size(); ++i) {
    double g[4] = {0, 0, 0, 0}, I = 0;
    if (!std::isfinite(m.l) || !(std::isfinite(T[i]) && T[i] >= 0)) {
      I = kNaN;
      std::fill(g, g + 4, kNaN);
    } else if (T[i] > 0) {
      const TLogPoint q = point(rate.lnRate, p.E, p.c, T[i]);
      I = p.Im * std::exp(q.l - m.l);
      if (I > 0 && columns) {
        const double dS = q.dRate - m.dRate;
        g[0] = I;
        g[1] = I * (q.dE - m.dE + dS * rate.d[0]);
        g[2] = I * (dS * rate.d[1] - m.dT);
        g[3] = I * (q.dC - m.dC + dS * rate.d[2]);
      }
    }
    sum[i] += I;
    if (columns)
      for (int c = 0; c < 4; ++c)
        if (columns[c]) columns[c][i] = g[c];
  }
}

// A distribution's fixed rule in the standard variable t (E = E0 + width t): nodes, weights
// with the density folded in, and the mean of t that ∂/∂width takes at width 0.
struct TEnergyRule {
  std::vector<double> t, weight;
};

TEnergyRule GaussianRule(double width, double kT) {
  // The trapezoid rule, step min(width/1.5, kGaussianStep kT) in E, over ±6.5 widths (the density
  // holds all but 1e-10 of its mass there), at most 301 nodes.
  const double ht = std::min(1 / 1.5, kGaussianStep * kT / width);
  const int J = std::min(150, static_cast<int>(std::ceil(6.5 / ht)));
  const double step = 6.5 / J;
  TEnergyRule rule;
  for (int j = -J; j <= J; ++j) {
    const double t = j * step;
    rule.t.push_back(t);
    rule.weight.push_back(step * std::exp(-0.5 * t * t) / std::sqrt(2 * std::numbers::pi));
  }
  return rule;
}

TEnergyRule ExponentialRule(double width, double kT) {
  // Gauss–Legendre, eight nodes a panel, panels about kExponentialPanel kT wide in E over t from 0
  // to 30 (4 to 48 of them).
  static constexpr std::array<double, 4> x{0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                           0.9602898564975363};
  static constexpr std::array<double, 4> w{0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                           0.1012285362903763};
  constexpr double tMax = 30;
  const int panels = static_cast<int>(std::clamp(std::ceil(tMax * width / (kExponentialPanel * kT)), 4.0, 48.0));
  const double half = tMax / panels / 2;
  TEnergyRule rule;
  for (int k = 0; k < panels; ++k) {
    const double mid = (2 * k + 1) * half;
    for (std::size_t j = 0; j < 8; ++j) {
      const double t = mid + (j < 4 ? -x[j] : x[j - 4]) * half;
      rule.t.push_back(t);
      rule.weight.push_back(half * w[j % 4] * std::exp(-t));
    }
  }
  return rule;
}

// One frequency factor for all energies, that of the first-order peak of E0 at Tm, and the
// amplitude n0 β of the first-order peak of height Im there (see PeakShapes.h), with their
// derivatives in E0 and Tm.
struct TDistributionScale {
  double lnRate, lnA, dRateE, dRateTm, dAE, dATm;
  explicit TDistributionScale(const TShapedPeak& p) {
    const double k = BoltzmannEv(), xm = p.E / (k * p.Tm);
    const double s2 = ScaledE2(xm), s1 = xm >= 1 ? (1 - s2) / xm : std::exp(xm) * boost::math::expint(xm);
    lnRate = std::log(xm / p.Tm) + xm;
    dRateE = 1 / p.E + 1 / (k * p.Tm);
    dRateTm = -(2 + xm) / p.Tm;
    // ln A = ln Im + xm + xm S2(xm) - ln(s/β), dS2/dx = S2 - S1.
    const double dHead = 1 + s2 + xm * (s2 - s1);
    lnA = std::log(p.Im) + xm + xm * s2 - lnRate;
    dAE = dHead / (k * p.Tm) - dRateE;
    dATm = -dHead * xm / p.Tm - dRateTm;
  }
};

// ∫ density K dE at one T over the rule, with ∫ density K ∂lnK/∂E, ∫ density K ∂lnK/∂ln(s/β)
// and ∫ density t K ∂lnK/∂E, K the first-order kernel (s/β) e^-x exp(-(s/β) F).
struct TKernelSums {
  double J = 0, JE = 0, JRate = 0, Jt = 0;
};
TKernelSums KernelSums(const TEnergyRule& rule, double E0, double width, double lnRate, double T, bool gradient) {
  TKernelSums s;
  for (std::size_t j = 0; j < rule.t.size(); ++j) {
    const double E = E0 + width * rule.t[j];
    if (!(E > 1e-3)) continue;
    // Traps long emptied (g >= r T/(x+2) beyond the exponential's range) or not yet releasing
    // give 0 without the exponential integral.
    const double x = E / (BoltzmannEv() * T), r = std::exp(lnRate - x);
    if (r == 0 || r * T / (x + 2) > 746) continue;
    const TArrhenius a(lnRate, E, T);
    const double K = rule.weight[j] * a.r * std::exp(-a.g);
    s.J += K;
    if (!gradient || K == 0) continue;
    const double dLnKdE = -a.x / E + (-a.dGdE());
    s.JE += K * dLnKdE;
    s.JRate += K * (1 - a.g);
    s.Jt += K * rule.t[j] * dLnKdE;
  }
  return s;
}

void AddDistribution(TPeakShape shape, const TShapedPeak& p, std::span<const double> T, std::span<double> sum,
                     double* const* columns) {
  const TDistributionScale scale(p);
  const bool gauss = shape == TPeakShape::Gaussian;
  // The kernel is about kT_E wide where traps of energy E empty, T_E about Tm E/E0: the Gaussian's
  // step is set by its shallow side, three widths below E0.
  const double shallow = gauss ? std::clamp((p.E - 3 * p.c) / p.E, 0.25, 1.0) : 1.0;
  const double kT = 0.8 * BoltzmannEv() * p.Tm * shallow;
  // Width 0: the first-order peak at E0; ∂/∂width there is the mean of t times ∂/∂E0 of the kernel.
  const TEnergyRule rule = p.c > 0 ? (gauss ? GaussianRule(p.c, kT) : ExponentialRule(p.c, kT))
                                   : TEnergyRule{{gauss ? 0.0 : 1.0}, {1.0}};
  const double width = p.c > 0 ? p.c : 0.0;
  const double A = std::exp(scale.lnA);
  for (std::size_t i = 0; i < T.size(); ++i) {
    double g[4] = {0, 0, 0, 0}, I = 0;
    if (!(std::isfinite(T[i]) && T[i] >= 0)) {
      I = kNaN;
      std::fill(g, g + 4, kNaN);
    } else if (T[i] > 0) {
      const TKernelSums s = KernelSums(rule, p.E, width, scale.lnRate, T[i], columns != nullptr);
      I = A * s.J;
      if (columns && I > 0) {
        g[0] = I;
        g[1] = I * scale.dAE + A * (s.JE + s.JRate * scale.dRateE);
        g[2] = I * scale.dATm + A * s.JRate * scale.dRateTm;
        g[3] = A * s.Jt;
      }
    }
    sum[i] += I;
    if (columns)
      for (int c = 0; c < 4; ++c)
        if (columns[c]) columns[c][i] = g[c];
  }
}

}  // namespace

bool ValidShapedPeak(TPeakShape shape, const TShapedPeak& p) {
  const bool basic = std::isfinite(p.Im) && p.Im > 0 && std::isfinite(p.E) && p.E > 0 && std::isfinite(p.Tm) &&
                     p.Tm > 0 && std::isfinite(p.c);
  if (!basic) return false;
  switch (shape) {
    case TPeakShape::Otor: return p.c > 0;
    case TPeakShape::GeneralOrderExact: return p.c >= 1 && p.c <= 3;
    default: return p.c >= 0;
  }
}

void AddShapedPeak(TPeakShape shape, const TShapedPeak& peak, std::span<const double> T, std::span<double> sum,
                   double* const* columns) {
  const std::span<const double> points = T.first(std::min(T.size(), sum.size()));
  if (!ValidShapedPeak(shape, peak)) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      sum[i] = kNaN;
      if (columns)
        for (int c = 0; c < 4; ++c)
          if (columns[c]) columns[c][i] = kNaN;
    }
    return;
  }
  if (shape == TPeakShape::Otor || shape == TPeakShape::GeneralOrderExact)
    AddPeakOfMaximum(PointOf(shape), peak, points, sum, columns);
  else
    AddDistribution(shape, peak, points, sum, columns);
}

double ShapedPeakIntensity(TPeakShape shape, const TShapedPeak& peak, double T) {
  double sum = 0;
  AddShapedPeak(shape, peak, std::span<const double>(&T, 1), std::span<double>(&sum, 1));
  return sum;
}

TShapedTrap ShapedPeakTrap(TPeakShape shape, const TShapedPeak& p) {
  if (!ValidShapedPeak(shape, p)) return {kNaN, kNaN};
  if (shape == TPeakShape::Otor || shape == TPeakShape::GeneralOrderExact) {
    const double lnRate = PeakRate(PointOf(shape), p.E, p.c, p.Tm);
    if (!std::isfinite(lnRate)) return {kNaN, kNaN};
    return {std::exp(lnRate), p.Im * std::exp(-PointOf(shape)(lnRate, p.E, p.c, p.Tm).l)};
  }
  const TDistributionScale scale(p);
  return {std::exp(scale.lnRate), std::exp(scale.lnA)};
}

}  // namespace tsc::models
