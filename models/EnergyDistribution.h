// Continuous distributions of trap energy over a first-order kernel: the glow or depolarisation
// curve of traps whose activation energies spread around E0,
//
//   I(T) = n0 ∫ g(E) s exp(-E/kT) exp(-(s/β) ∫_{T0}^T exp(-E/kT') dT') dE   (cm⁻³ s⁻¹),
//
// n0 the trapped electrons of all energies (cm⁻³), s one frequency factor (s⁻¹), β the heating
// rate (K/s) from T0 (K). Two densities g (eV⁻¹, each integrating to 1):
//   Gaussian     g(E) = exp(-(E-E0)²/(2σ²)) / (σ √(2π)),  width σ (eV), E0 the centre;
//   exponential  g(E) = exp(-(E-E0)/w) / w for E >= E0,    width w (eV), E0 the shallowest level.
// The integral over E is adaptive Gauss–Kronrod (61 points, relative tolerance 1e-10) over
// E0 ± 9σ, or E0 to E0 + 40w, cut at E > 0, with at most 64 intervals. A width of 0 gives the
// first-order curve at E0.
#pragma once

#include <array>

namespace tsc::models {

enum class TEnergyDensity { Gaussian, Exponential };

struct TEnergyDistribution {
  TEnergyDensity density = TEnergyDensity::Gaussian;
  double n0;     // cm⁻³
  double E0;     // eV
  double width;  // σ or w, eV, >= 0
  double s;      // s⁻¹
};

// The first-order kernel per trapped electron at one energy: s exp(-E/kT) exp(-(s/β) F), in s⁻¹.
double FirstOrderKernel(double E, double s, double beta, double T0, double T);

// I(T) in cm⁻³ s⁻¹; 0 below T0, NaN for parameters out of range.
double DistributionIntensity(const TEnergyDistribution& d, double beta, double T0, double T);

// The intensity and its derivatives with respect to (n0, E0, width, s), each an integral over E of
// the density's or the kernel's derivative (widths below 1e-3 eV: Richardson extrapolation of
// differences of the curve, one-sided in the width).
struct TDistributionValue {
  double I;
  std::array<double, 4> gradient;
};
TDistributionValue DistributionIntensityGradient(const TEnergyDistribution& d, double beta, double T0, double T);

}  // namespace tsc::models
