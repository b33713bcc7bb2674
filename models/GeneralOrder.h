// General-order kinetics solved exactly, and how far an approximation to it is from the exact curve.
//
// The trapped electrons n (cm⁻³) of a trap heated at β (K/s) from T0 (K) follow
//
//   dn/dT = -(s'/β) n^b exp(-E/kT),   I = -β dn/dT  (cm⁻³ s⁻¹),
//
// b >= 1 the order, E in eV. With the effective frequency factor s = s' n0^(b-1) (s⁻¹) and
// g = (s/β) ∫_{T0}^T exp(-E/kT') dT' (see TemperatureIntegral.h) the exact solution is
//
//   n/n0 = (1 + (b-1) g)^(-1/(b-1))   (b > 1),   n/n0 = e^-g   (b = 1),
//   I    = s n0 exp(-E/kT) (n/n0)^b,
//
// evaluated as exp(-log1p((b-1) g)/(b-1)), which tends to e^-g as b tends to 1.
//
// As glow-curve fits parameterise a peak, by its maximum Im at Tm (T0 = 0): the peak condition
// E/(kTm²) (1 + (b-1) g(Tm)) = b (s/β) exp(-E/kTm) fixes s/β, and with xm = E/kTm, x = E/kT,
// S2(x) = e^x E2(x) and A = (xm/Tm)/(b - (b-1) xm S2(xm)):
//
//   I/Im = e^(xm-x) [(1 + (b-1) A Tm S2(xm)) / (1 + (b-1) A T e^(xm-x) S2(x))]^(b/(b-1)),
//
// whose b = 1 form is the exact first-order peak.
#pragma once

#include <array>
#include <functional>
#include <span>

namespace tsc::models {

struct TGeneralOrderTrap {
  double n0;    // cm⁻³
  double E;     // eV
  double s;     // effective frequency factor s' n0^(b-1), s⁻¹
  double b;     // order, 1 <= b <= 3
};

// I(T) in cm⁻³ s⁻¹ heated at beta (K/s) from T0 (K); 0 below T0, NaN outside the ranges above.
double GeneralOrderIntensity(const TGeneralOrderTrap& trap, double beta, double T0, double T);

// The peak by its maximum Im (any unit) at Tm (K), as the fit parameterises it.
struct TGeneralOrderPeak {
  double Im;
  double E;   // eV
  double Tm;  // K
  double b;   // 1 <= b <= 3
};

// I(T) in the unit of Im; NaN outside the ranges above or for T < 0.
double GeneralOrderPeakIntensity(const TGeneralOrderPeak& peak, double T);

// The trap of the peak heated at beta from 0 K: n0 = area/β, s from the exact peak condition.
TGeneralOrderTrap GeneralOrderTrapOf(const TGeneralOrderPeak& peak, double beta);

// The intensity and its derivatives with respect to (Im, E, Tm, b) (Richardson extrapolation of
// central differences; one-sided at b = 1 and b = 3).
struct TPeakValue {
  double I;
  std::array<double, 4> gradient;
};
TPeakValue GeneralOrderPeakGradient(const TGeneralOrderPeak& peak, double T);

// How far an approximation (a function of T giving the same peak's intensity for the same Im, E,
// Tm, b, as the fit's Kitis form does) is from the exact curve: the largest |approx(T) - exact(T)|
// over the temperatures, relative to Im, and where it is. The temperatures are the fit's measured
// ones; without any, 2001 points evenly over [Tm/2, 3Tm/2].
struct TDeviation {
  double maximum;  // relative to Im
  double T;        // K
};
TDeviation MaxRelativeDeviation(const TGeneralOrderPeak& peak, const std::function<double(double)>& approximation,
                                 std::span<const double> temperatures = {});

}  // namespace tsc::models
