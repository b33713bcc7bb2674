#include "models/GeneralOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "models/Derivative.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool ValidOrder(double b) { return std::isfinite(b) && b >= 1 && b <= 3; }

// ln(n/n0) for g = (s/β) ∫ exp(-E/kT) dT.
double LogFraction(double g, double b) { return b == 1 ? -g : -std::log1p((b - 1) * g) / (b - 1); }

bool ValidPeak(const TGeneralOrderPeak& p, double T) {
  return std::isfinite(p.Im) && p.Im > 0 && std::isfinite(p.E) && p.E > 0 && std::isfinite(p.Tm) && p.Tm > 0 &&
         ValidOrder(p.b) && std::isfinite(T) && T >= 0;
}

// A = a exp(-xm) with a = s/β: the peak condition in the scaled exponential integral.
double ScaledRate(double xm, double Tm, double b) { return (xm / Tm) / (b - (b - 1) * xm * ScaledE2(xm)); }

}  // namespace

double GeneralOrderIntensity(const TGeneralOrderTrap& t, double beta, double T0, double T) {
  const bool valid = std::isfinite(t.n0) && t.n0 > 0 && std::isfinite(t.E) && t.E > 0 && std::isfinite(t.s) &&
                     t.s > 0 && ValidOrder(t.b) && std::isfinite(beta) && beta > 0 && std::isfinite(T0) && T0 >= 0 &&
                     std::isfinite(T) && T >= 0;
  if (!valid) return kNaN;
  if (T < T0 || T == 0) return 0;
  const double g = t.s / beta * TemperatureIntegral(t.E, T0, T);
  return t.s * t.n0 * std::exp(-t.E / (BoltzmannEv() * T) + t.b * LogFraction(g, t.b));
}

double GeneralOrderPeakIntensity(const TGeneralOrderPeak& p, double T) {
  if (!ValidPeak(p, T)) return kNaN;
  if (T == 0) return 0;
  const double k = BoltzmannEv();
  const double xm = p.E / (k * p.Tm), x = p.E / (k * T);
  const double A = ScaledRate(xm, p.Tm, p.b);
  const double gm = A * p.Tm * ScaledE2(xm);                       // (s/β) F(Tm)
  const double g = x - xm > 700 ? 0.0 : A * T * std::exp(xm - x) * ScaledE2(x);  // (s/β) F(T)
  return p.Im * std::exp((xm - x) + p.b * (LogFraction(g, p.b) - LogFraction(gm, p.b)));
}

TGeneralOrderTrap GeneralOrderTrapOf(const TGeneralOrderPeak& p, double beta) {
  const double k = BoltzmannEv();
  const double xm = p.E / (k * p.Tm);
  const double sOverBeta = ScaledRate(xm, p.Tm, p.b) * std::exp(xm);
  const double gm = ScaledRate(xm, p.Tm, p.b) * p.Tm * ScaledE2(xm);
  // Im = s n0 exp(-xm) (n/n0)^b at Tm.
  const double s = sOverBeta * beta;
  const double n0 = p.Im / (s * std::exp(-xm + p.b * LogFraction(gm, p.b)));
  return {n0, p.E, s, p.b};
}

TPeakValue GeneralOrderPeakGradient(const TGeneralOrderPeak& p, double T) {
  TPeakValue out{GeneralOrderPeakIntensity(p, T), {}};
  out.gradient[0] = out.I / p.Im;
  auto withE = [&](double v) { TGeneralOrderPeak q = p; q.E = v; return GeneralOrderPeakIntensity(q, T); };
  auto withTm = [&](double v) { TGeneralOrderPeak q = p; q.Tm = v; return GeneralOrderPeakIntensity(q, T); };
  auto withB = [&](double v) { TGeneralOrderPeak q = p; q.b = v; return GeneralOrderPeakIntensity(q, T); };
  out.gradient[1] = RichardsonDerivative(withE, p.E);
  out.gradient[2] = RichardsonDerivative(withTm, p.Tm);
  const double h = 1e-4;
  out.gradient[3] = p.b - h < 1   ? OneSidedDerivative(withB, p.b, h)
                    : p.b + h > 3 ? OneSidedDerivative(withB, p.b, -h)
                                  : RichardsonDerivative(withB, p.b, 1.0);
  return out;
}

TDeviation MaxRelativeDeviation(const TGeneralOrderPeak& peak, const std::function<double(double)>& approximation,
                                std::span<const double> temperatures) {
  std::vector<double> grid;
  if (temperatures.empty()) {
    for (int i = 0; i <= 2000; ++i) grid.push_back(peak.Tm * (0.5 + i / 2000.0));
    temperatures = grid;
  }
  TDeviation worst{0, kNaN};
  for (double T : temperatures) {
    const double d = std::abs(approximation(T) - GeneralOrderPeakIntensity(peak, T)) / peak.Im;
    if (std::isnan(d)) return {kNaN, T};
    if (d > worst.maximum || std::isnan(worst.T)) worst = {d, T};
  }
  return worst;
}

}  // namespace tsc::models
