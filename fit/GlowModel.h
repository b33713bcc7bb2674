// Glow peaks and backgrounds as pure functions of the temperature, parameterised as glow-curve
// fits use them: each peak by its maximum Im, its activation energy E and its peak temperature Tm
// (and a fourth parameter of its shape: the order b, the retrapping ratio R or the width w of a
// density of E), which is far better conditioned than (n0, E, s).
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
#include <string>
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
  // The same general-order equation solved exactly (models/GeneralOrder.h), 1 <= b <= 3.
  GeneralOrderExact,
  // One trap and one recombination centre with retrapping ratio R (models/Otor.h), the trap full
  // at the start; Im, Tm the curve's maximum.
  Otor,
  // Gaussian (width σ) and exponential (width w) densities of trap energy over first-order
  // kernels of one frequency factor (models/PeakShapes.h): E is the density's centre (Gaussian) or
  // shallowest level (exponential), Tm and Im those of the first-order peak of E holding the same
  // charge, which a width of 0 gives.
  GaussianDistribution,
  ExponentialDistribution,
};

enum class TBackground {
  None,         // 0
  Linear,       // A + B T
  Exponential,  // A + B exp(T/C)
};

// Every kinetics with its names and its peak parameters, for the command line, the reports and the
// fit window alike: one row each, in the order a choice lists them. A peak has Im, E, Tm and, for
// four of them, a parameter of its shape (the order b, the retrapping ratio R, the width w) with the
// range the search keeps it in unless bounds are given, and where it starts.
struct TKineticsInfo {
  TKinetics kinetics;
  std::string_view name;   // "first", "first-approx", "general", "general-exact", "otor", "gaussian", "exponential"
  std::string_view title;  // in plain words: "general order (exact)"
  std::size_t parameters;  // 3 or 4
  std::array<std::string_view, 4> parameterNames;  // "Im", "E", "Tm", then "b", "R", "w" or ""
  std::array<std::string_view, 4> units;           // "", "eV", "K", then "" or "eV"
  std::string_view shapeMeaning;                   // what the fourth parameter is, or ""
  std::string_view note;                           // what Im and Tm mean where not the maximum, or ""
  double shapeLo = 0, shapeHi = 0, shapeStart = 0;  // its default range and start
};
std::span<const TKineticsInfo> KineticsTable();
const TKineticsInfo& KineticsInfo(TKinetics kinetics);
// The label of the fourth parameter with its unit: "b", "R", "w (eV)"; "" where there is none.
std::string ShapeLabel(TKinetics kinetics);
// Whether a fit's frequency factor is the effective s n0^(b-1) of general order.
bool EffectiveFrequency(TKinetics kinetics);

// The names the command line and the reports use (KineticsTable); "none", "linear", "exponential".
std::string_view KineticsName(TKinetics kinetics);
std::optional<TKinetics> KineticsOfName(std::string_view name);
std::string_view BackgroundName(TBackground background);
std::optional<TBackground> BackgroundOfName(std::string_view name);

struct TGlowPeak {
  double Im;     // the peak's maximum, in the unit of I
  double E;      // eV
  double Tm;     // K
  double b = 2;  // the fourth parameter where the kinetics has one: order b, retrapping ratio R or width w
};

// How many parameters a peak of this kinetics has (3, or 4 with b, R or w), and a background (0, 2, 3).
std::size_t PeakParameterCount(TKinetics kinetics);
std::size_t BackgroundParameterCount(TBackground background);

// One peak's intensity at T. Outside the physical range (Im, E, Tm or T not positive and finite, b
// outside (1, 2] for general order, [1, 3] solved exactly, R not above 0, a width below 0) the
// result is NaN.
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
//       frequency factor s n0^(b-1); the others from their own peak condition (models/PeakShapes.h)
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
