// The peaks of this library's models as glow-curve fits parameterise them, over many temperatures
// at once with their derivatives: each peak by an amplitude Im, its activation energy E (eV), its
// peak temperature Tm (K) and one parameter c of its shape, heated linearly from 0 K.
//
//   Otor               c = R, the retrapping ratio (> 0); the trap full at the start (n0 = N, so
//                      a = R N/n0 = R, see Otor.h). Im is the curve's maximum, at Tm; s follows
//                      from the peak condition dI/dT = 0 at Tm, solved numerically.
//   GeneralOrderExact  c = b, the order (1 <= b <= 3), solved exactly (GeneralOrder.h); Im, Tm the
//                      curve's maximum and where it lies.
//   Gaussian           c = σ (eV), the width of a Gaussian density of trap energy around E = E0;
//   Exponential        c = w (eV), of an exponential density above its shallowest level E = E0
//                      (EnergyDistribution.h). One frequency factor s for every energy, that of the
//                      first-order peak of E0 at Tm: s/β = (E0/(k Tm²)) exp(E0/(k Tm)); Im the
//                      height of that first-order peak holding the whole trapped charge. A width
//                      of 0 gives that first-order peak, which for wider densities is a measure of
//                      charge (area = β n0 as for first order), not the curve's maximum.
//
// The derivatives are analytic: in the temperature integral F(E, T) = T E2(E/kT), ∂F/∂E = -E1(E/kT)/k;
// through the OTOR root v = n0/n by implicit differentiation; the peak condition's s by the implicit
// function theorem. The distributions are integrated by a fixed rule over the density whose nodes
// are laid once per peak (the trapezoid rule for the Gaussian, whose error falls geometrically with
// the step; Gauss–Legendre panels for the exponential density's edge), the step a fraction of both
// the width and kT, so that the kernel, a function of E about kT wide, is resolved.
#pragma once

#include <span>

namespace tsc::models {

enum class TPeakShape { Otor, GeneralOrderExact, Gaussian, Exponential };

struct TShapedPeak {
  double Im;  // in the unit of I, > 0
  double E;   // eV, > 0
  double Tm;  // K, > 0
  double c;   // R > 0, 1 <= b <= 3, or a width >= 0 (eV)
};

// Whether the peak's parameters lie in the ranges above.
bool ValidShapedPeak(TPeakShape shape, const TShapedPeak& peak);

// The peak at every T (K, >= 0) added to sum; with columns (four pointers, each to T.size() values,
// any may be null) also dI/d ln Im, dI/dE, dI/dTm, dI/dc. NaN at a T below 0 or not finite, or
// everywhere for parameters out of range; 0 at T = 0.
void AddShapedPeak(TPeakShape shape, const TShapedPeak& peak, std::span<const double> T, std::span<double> sum,
                   double* const* columns = nullptr);

// One point of the same.
double ShapedPeakIntensity(TPeakShape shape, const TShapedPeak& peak, double T);

// The frequency factor over the heating rate, s/β in 1/K (the effective s n0^(b-1) for general
// order), and n0 β in the unit of I times K (n0 = trapped charge in the convention I = β |dn/dT|,
// so the whole area ∫ I dT from 0 K is n0 β); NaN where the peak condition has no root.
struct TShapedTrap {
  double sOverBeta;
  double n0Beta;
};
TShapedTrap ShapedPeakTrap(TPeakShape shape, const TShapedPeak& peak);

}  // namespace tsc::models
