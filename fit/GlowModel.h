// Glow peaks and backgrounds as pure functions of the temperature, parameterised as glow-curve
// fits use them: each peak by its maximum Im, its activation energy E and its peak temperature Tm
// (and the order b for general-order kinetics), which is far better conditioned than (n0, E, s).
//
// Temperatures in K, E in eV, I in the unit of the measured curve. k is CODATA's Boltzmann constant
// (kCodataBoltzmannEv), as papers and other tools use it, not the window computation's: an energy
// handed to that computation is converted (WindowEnergyOf). The heating rate β is in K/s, so a
// frequency factor derived here is per second.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tsc {

enum class TKinetics {
  // I(T) = n0 s exp(-E/kT) exp(-(s/β) ∫_0^T exp(-E/kT') dT'), the integral exact through E2:
  // ∫_0^T exp(-E/kT') dT' = T E2(E/kT).
  FirstOrder,
  // The analytic approximation of Kitis et al. (1998) to the same peak:
  // I = Im exp(1 + (E/kT)(T-Tm)/Tm - (T/Tm)² exp((E/kT)(T-Tm)/Tm)(1-Δ) - Δm), Δ = 2kT/E.
  FirstOrderApprox,
  // General order b (1 < b <= 2; b = 2 is second order), Kitis et al. (1998):
  // I = Im b^(b/(b-1)) exp((E/kT)(T-Tm)/Tm) [(b-1)(1-Δ)(T/Tm)² exp((E/kT)(T-Tm)/Tm) + Zm]^(-b/(b-1)),
  // Zm = 1 + (b-1)Δm.
  GeneralOrder,
};

enum class TBackground {
  None,         // 0
  Linear,       // A + B T
  Exponential,  // A + B exp(T/C)
};

// The names the command line and the reports use: "first", "first-approx", "general";
// "none", "linear", "exponential".
std::string_view KineticsName(TKinetics kinetics);
std::optional<TKinetics> KineticsOfName(std::string_view name);
std::string_view BackgroundName(TBackground background);
std::optional<TBackground> BackgroundOfName(std::string_view name);

struct TGlowPeak {
  double Im;     // the peak's maximum, in the unit of I
  double E;      // eV
  double Tm;     // K
  double b = 2;  // order, general order only
};

// How many parameters a peak of this kinetics has (3, or 4 with b), and a background (0, 2, 3).
std::size_t PeakParameterCount(TKinetics kinetics);
std::size_t BackgroundParameterCount(TBackground background);

// One peak's intensity at T. Outside the physical range (Im, E, Tm or T not positive and finite, b
// outside (1, 2] for general order) the result is NaN.
//   FirstOrder {Im 1, E 1, Tm 400} at 400 gives exactly 1 up to rounding; at 0 K and far above Tm
//   it gives 0.
double PeakIntensity(TKinetics kinetics, const TGlowPeak& peak, double T);

// The intensity and its derivatives with respect to (ln Im, E, Tm[, b]) at T (analytic). Returns
// the intensity.
double PeakIntensityGradient(TKinetics kinetics, const TGlowPeak& peak, double T, std::span<double> gradient);

// The peak over many temperatures at once, added to sum; with columns (one pointer per parameter,
// each to T.size() values, may be null) also the derivatives as PeakIntensityGradient gives them.
// Far faster than point by point for first order exact, whose peak-temperature terms are computed once.
void AddPeakCurve(TKinetics kinetics, const TGlowPeak& peak, std::span<const double> T, std::span<double> sum,
                  double* const* columns = nullptr);

// The background at T for its parameters (A, B[, C]); derivatives into gradient when it is not empty.
double BackgroundValue(TBackground background, std::span<const double> parameters, double T,
                       std::span<double> gradient = {});

// What a peak's fitted parameters mean for its trap, with β the heating rate in K/s:
//   s   from the peak condition: first order βE/(kTm²) = s exp(-E/kTm), so s = (βE/(kTm²)) exp(E/kTm);
//       general order (Kitis) s' n0^(b-1) = (βE/(kTm²)) exp(E/kTm) / (1 + (b-1)Δm), the effective
//       frequency factor s n0^(b-1)
//   area  ∫ I dT from 0 to infinity (exact for first order, the model's own integral otherwise)
//   n0  the trap population in the convention I = n0 s exp(-E/kT)..., so n0 = area/β (the charge
//       ∫ I dt where I is a current); a curve whose I has no prefactor has n0 = 1/s.
struct TPeakTrap {
  double s;
  double area;
  double n0;
};
TPeakTrap PeakTrap(TKinetics kinetics, const TGlowPeak& peak, double betaPerSecond);

// A whole model: peaks of one kinetics plus a background.
struct TGlowModel {
  TKinetics kinetics = TKinetics::FirstOrder;
  TBackground background = TBackground::None;
  std::vector<TGlowPeak> peaks;
  std::array<double, 3> backgroundParameters{0, 0, 1};
};
double ModelIntensity(const TGlowModel& model, double T);

}  // namespace tsc
