// Exact model curves for the analyses' tests, written from the rate equations with the exponential
// integral (k CODATA's, T in K, β in K/s, E in eV, s in 1/s):
//   first order    I = n0 s e^{-x} exp(-ρ(T)),            ρ(T) = (s/β) ∫_0^T e^{-E/kT'} dT' = (s/β) T E2(x)
//   general order  I = n0 s e^{-x} [1 + (b-1) ρ(T)]^{-b/(b-1)}   (s the effective s n0^(b-1))
// with x = E/kT. A first-order trap heated to stopT and cooled before the curve keeps
// exp(-ρ(stopT)) of its charge (partial heating). With n0 in C, I is in A.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calc/CurvePoint.h"
#include "calc/Notice.h"
#include "calc/PhysicalConstants.h"
#include "fit/ExpIntegral.h"

namespace tsc::test {

struct TTrap {
  double E, s, n0 = 1, b = 1;
};

// ρ(T) as above: (s/β) T e^{-x} (e^x E2(x)).
inline double Released(const TTrap& t, double beta, double T) {
  const double x = t.E / (kCodataBoltzmannEv * T);
  return t.s / beta * T * std::exp(-x) * ScaledExpIntegral(2, x);
}

inline double TrapCurrent(const TTrap& t, double beta, double T, double stopT = 0) {
  const double x = t.E / (kCodataBoltzmannEv * T);
  const double rho = Released(t, beta, T);
  if (t.b == 1) {
    const double kept = stopT > 0 ? Released(t, beta, stopT) : 0;
    return t.n0 * t.s * std::exp(-x - rho - kept);
  }
  return t.n0 * t.s * std::exp(-x) * std::pow(1 + (t.b - 1) * rho, -t.b / (t.b - 1));
}

inline std::vector<TCurvePoint> ModelCurve(const std::vector<TTrap>& traps, double beta, double T0, double T1,
                                           double step, double stopT = 0) {
  std::vector<TCurvePoint> points;
  const auto n = static_cast<long>(std::floor((T1 - T0) / step + 1e-9));
  for (long i = 0; i <= n; ++i) {
    const double T = T0 + static_cast<double>(i) * step;
    double I = 0;
    for (const TTrap& t : traps) I += TrapCurrent(t, beta, T, stopT);
    points.push_back({T, I});
  }
  return points;
}

// The first-order peak temperature: the root of β E/(k Tm²) = s exp(-E/(k Tm)), by Newton's method on
// its logarithm.
inline double FirstOrderTm(double E, double s, double beta) {
  double T = 300;
  for (int i = 0; i < 100; ++i) {
    const double f = std::log(beta * E / kCodataBoltzmannEv) - 2 * std::log(T) - std::log(s) + E / (kCodataBoltzmannEv * T);
    const double df = -2 / T - E / (kCodataBoltzmannEv * T * T);
    T -= f / df;
  }
  return T;
}

// Whether `notices` hold one of `code`.
inline bool Has(const TNotices& notices, const std::string& code) {
  return std::any_of(notices.begin(), notices.end(), [&](const TNotice& n) { return n.code == code; });
}

}  // namespace tsc::test
