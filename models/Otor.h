// One trap and one recombination centre with retrapping (OTOR), in quasi-equilibrium, in closed
// form through the Lambert W function.
//
// A trap of N states (cm⁻³) holds n electrons (cm⁻³) released at s exp(-E/kT) (s in s⁻¹, E in eV);
// a free electron is retrapped with coefficient An or recombines with a hole of the centre with
// Am (cm³ s⁻¹); the retrapping ratio is R = An/Am. With charge neutrality (holes m = n) and free
// electrons in quasi-equilibrium, the luminescence I = -dm/dt (cm⁻³ s⁻¹) follows
//
//   dn/dT = -(s/β) exp(-E/kT) n² / (R N + (1 - R) n),   I = -β dn/dT,
//
// heated linearly at β (K/s) from T0 (K) with n(T0) = n0. Separating the variables gives, with
// v = n0/n, a = R N/n0 and g = (s/β) ∫_{T0}^T exp(-E/kT') dT':
//
//   a v + (1 - R) ln v = a + g.
//
// For R < 1 its root is v = W0(z)/κ, κ = a/(1-R), z = κ exp((a+g)/(1-R)); for R > 1 it is
// v = -W₋₁(z)/κ, κ = a/(R-1), z = -κ exp(-(a+g)/(R-1)). Both are evaluated from ln|z|, so
// that z may lie far beyond the range of doubles, and a Newton step on the equation itself
// polishes the root. R = 1 gives second order exactly (v = 1 + g/a) and near it a series in
// (1-R)/a takes over, so that the curve is continuous through R = 1; R = 0 is first order
// (v = e^g). k is the CODATA constant (see TemperatureIntegral.h).
#pragma once

#include <array>

namespace tsc::models {

struct TOtorTrap {
  double n0;  // electrons in the trap at T0, cm⁻³ (0 < n0 <= N)
  double N;   // trap states, cm⁻³
  double E;   // eV
  double s;   // s⁻¹
  double R;   // An/Am, >= 0
};

struct THeatingRamp {
  double beta;     // K/s, > 0
  double T0 = 0;   // K, where the trap holds n0
};

// W0(e^L) for any real L, and W₋₁(-e^-L) for L >= 1, from the logarithm of the argument.
double LambertW0OfLog(double L);
double LambertWm1OfLog(double L);

// The root v = n0/n of a v + (1 - R) ln v = a + g for a = R N/n0 > 0 (or R = 0) and g >= 0, as
// above; +inf where n has vanished below the range of doubles.
double OtorInverseFraction(double a, double g, double R);

// The trapped electrons n(T) in cm⁻³ (n0 at and below T0); NaN for parameters outside the
// ranges above.
double OtorOccupancy(const TOtorTrap& trap, const THeatingRamp& ramp, double T);

// The luminescence I(T) = s exp(-E/kT) n² / (R N + (1-R) n) in cm⁻³ s⁻¹ (0 below T0).
double OtorIntensity(const TOtorTrap& trap, const THeatingRamp& ramp, double T);

// The parameters a fit varies, in this order, and the intensity's derivatives with respect to them.
enum TOtorParameter { kOtorN0, kOtorE, kOtorS, kOtorR, kOtorParameterCount };
struct TOtorValue {
  double I;                                           // cm⁻³ s⁻¹
  std::array<double, kOtorParameterCount> gradient;   // ∂I/∂n0, ∂I/∂E, ∂I/∂s, ∂I/∂R
};
// All four by Richardson extrapolation of central differences (see Derivative.h); ∂I/∂R for R
// below 1e-4 by one-sided steps, as R < 0 has no meaning.
TOtorValue OtorIntensityGradient(const TOtorTrap& trap, const THeatingRamp& ramp, double T);

}  // namespace tsc::models
