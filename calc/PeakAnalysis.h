// What a computed curve says about its trap: where the peak lies, how wide it is, and the activation
// energy that its shape and its shift with the heating rate give back. Pure functions of the points
// and the entries of one calculation; nothing here computes the curve again.
//
// Temperatures and widths are in K, energies in eV, I as the computation makes it. k, q and νt/β are
// those of the computation (kBoltzmann, kElementaryCharge, Nut/Beta with β as entered).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/TscCalculator.h"

namespace tsc {

// Fewer grid points than this across the full width at half maximum makes the shape figures coarse.
inline constexpr double kMinPointsAcrossWidth = 20;

// The width of the peak at half its maximum and what it gives. ω = T2 − T1, τ = Tm − T1,
// δ = T2 − Tm, μg = δ/ω; the energies from Chen's peak-shape formulas with μg-dependent coefficients
// E_α = c_α k Tm²/α − b_α 2 k Tm:
//   c_τ = 1.51 + 3.0 (μg − 0.42),  b_τ = 1.58 + 4.2 (μg − 0.42)
//   c_δ = 0.976 + 7.3 (μg − 0.42), b_δ = 0
//   c_ω = 2.52 + 10.2 (μg − 0.42), b_ω = 1
struct TPeakShape {
  double omega, tau, delta, mu;
  double Etau, Edelta, Eomega;  // eV
};

struct TPeakReport {
  bool hasPoints = false;
  // The last point holding the largest I: the point the peak box shows after the calculation.
  TCurvePoint gridMaximum{0, 0};
  bool maximumAtFirst = false;  // the peak lies below the range
  bool maximumAtLast = false;   // the peak lies above the range
  // Tm and Im from the parabola through ln I at the grid maximum and its two neighbours; absent when
  // the maximum is at an end of the grid or one of the three values is not a positive number.
  std::optional<TCurvePoint> refined;
  // The root of E/(k Tm²) = (νt/β) exp(−E/(k Tm)); absent when Et or νt/β is not a positive number.
  std::optional<double> analyticTm;
  // Where I falls to half of the refined Im, by linear interpolation between grid points; absent on
  // a side where it does not fall that far within the range, and both absent without a refined peak.
  std::optional<double> T1, T2;
  std::optional<TPeakShape> shape;   // needs T1 and T2
  std::optional<double> pointsAcrossWidth;  // ω / Interval
  // exp(−(νt/β) Σ) at the last grid point, and the check (νt/β) ∫ I dT (trapezoids over the points),
  // which for first-order kinetics equals 1 − filledFraction.
  double filledFraction = 1;
  double releasedByArea = 0;
  std::vector<std::string> warnings;  // in plain words, one sentence each
};

// Analyses the points of one calculation with the entries p it was made from.
TPeakReport AnalyzePeak(std::span<const TCurvePoint> points, const TTscParameters& p);

// The analytic peak temperature of first-order kinetics for p (K), or nothing when Et or Nut/Beta
// is not a positive finite number.
std::optional<double> AnalyticPeakTemperature(const TTscParameters& p);

// Chen's peak-shape energies (eV) for the peak temperature tm and the half points t1 < tm < t2.
TPeakShape PeakShape(double tm, double t1, double t2);

// The heating-rate method: the least-squares line of ln(Tm²/β) against 1/(k Tm) over several
// calculations that differ in β. Its slope is E, its intercept ln(E/(k νt)).
struct THeatingRateFit {
  double E;          // eV
  double frequency;  // νt, in the unit Nut is entered in (β as entered)
  double rmsResidual;  // of ln(Tm²/β)
};
// Needs at least three pairs (β, Tm), all positive, with at least two different Tm; otherwise nothing.
inline constexpr std::size_t kMinHeatingRates = 3;
std::optional<THeatingRateFit> FitHeatingRates(std::span<const double> betas, std::span<const double> tms);

}  // namespace tsc
