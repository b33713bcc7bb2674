// What a computed curve says about its trap: where the peak lies, how wide it is, and the activation
// energy that its shape and its shift with the heating rate give back. Pure functions of the points
// and the entries of one calculation; nothing here computes the curve again.
//
// Temperatures and widths are in K, energies in eV, I as the computation makes it. k, q and νt/β are
// those of the computation (kBoltzmann, kElementaryCharge, Nut/Beta with β as entered: the numbers as
// typed, no conversion of K/min to K/s; see kBetaAsEnteredNote).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/PhysicalConstants.h"
#include "calc/TscCalculator.h"

namespace tsc {

// Fewer grid points than this across the full width at half maximum makes the shape figures coarse.
inline constexpr double kMinPointsAcrossWidth = 20;

// What β as entered means, in words for the report, the help and the README.
inline constexpr const char* kBetaAsEnteredNote =
    "beta enters as entered: the curve uses nu_t/beta with the numbers as typed, no conversion of K/min "
    "to K/s. A frequency factor (Nut, or the heating-rate estimate's) is therefore per unit of beta's "
    "time: with beta in K/min as labelled, the curve is that of a trap with nu_t = Nut/60 per second "
    "(or Nut per second heated at beta K/s); no factor of 60 is applied anywhere.";

// The peak of a first-order curve has u = E/(k Tm) in it: μg drifts from 0.446 at u = 10 to 0.412 at
// u = 50 although the order never changes. Chen's μg-dependent (general-order) coefficients read that
// drift as kinetic order; for a first-order peak all three of their energies are within 5 % of E only
// for u from kGeneralOrderMinU to kGeneralOrderMaxU. The first-order constants (those coefficients at
// μg = 0.42) are within kFirstOrderAccuracy of E for u from kFirstOrderMinU to kFirstOrderMaxU, E_δ
// within 1.3 % from u = 8 to 100 (figures of the exact model: the integral through the exponential
// integral, Tm through the Lambert W function).
inline constexpr double kGeneralOrderMinU = 20;
inline constexpr double kGeneralOrderMaxU = 40;
inline constexpr double kFirstOrderMinU = 15;
inline constexpr double kFirstOrderMaxU = 100;
inline constexpr double kFirstOrderAccuracy = 0.03;

// The area check (νt/β) ∫ I dT and 1 − (traps still filled) disagree beyond any grid's doing when they
// differ by more than this (an absolute difference of fractions).
inline constexpr double kAreaCheckTolerance = 1e-3;

// The width of the peak at half its maximum and what it gives. ω = T2 − T1, τ = Tm − T1,
// δ = T2 − Tm, μg = δ/ω; the energies from Chen's peak-shape formulas E_α = c_α k Tm²/α − b_α 2 k Tm,
// once with the μg-dependent (general-order) coefficients
//   c_τ = 1.51 + 3.0 (μg − 0.42),  b_τ = 1.58 + 4.2 (μg − 0.42)
//   c_δ = 0.976 + 7.3 (μg − 0.42), b_δ = 0
//   c_ω = 2.52 + 10.2 (μg − 0.42), b_ω = 1
// and once with the first-order constants (the same at μg = 0.42): c_τ = 1.51, b_τ = 1.58;
// c_δ = 0.976, b_δ = 0; c_ω = 2.52, b_ω = 1.
struct TPeakShape {
  double omega, tau, delta, mu;
  double Etau, Edelta, Eomega;  // eV, general-order coefficients
  double EtauFirstOrder, EdeltaFirstOrder, EomegaFirstOrder;  // eV, first-order constants
};

struct TPeakReport {
  bool hasPoints = false;
  // The last point holding the largest I: the point the peak box shows after the calculation.
  TCurvePoint gridMaximum{0, 0};
  bool maximumAtFirst = false;  // the peak lies below the range
  bool maximumAtLast = false;   // the peak lies above the range
  bool flat = false;             // every point has the same value: there is no peak at all
  // Tm and Im from the parabola through ln I at the grid maximum and its two neighbours; absent when
  // the maximum is at an end of the grid, one of the three values is not a positive number, or the
  // grid does not resolve the peak: the vertex lies outside the neighbours' temperatures, or its Im is
  // twice the grid maximum or more, so that the half maximum lies above every grid value.
  std::optional<TCurvePoint> refined;
  bool unresolved = false;  // the maximum has neighbours but the parabola's vertex is not between them
  // The root of E/(k Tm²) = (νt/β) exp(−E/(k Tm)); absent when Et or νt/β is not a positive number.
  std::optional<double> analyticTm;
  // Where I falls to half of the refined Im, by linear interpolation between grid points; absent on
  // a side where it does not fall that far within the range, and both absent without a refined peak.
  std::optional<double> T1, T2;
  std::optional<TPeakShape> shape;   // needs T1 and T2
  std::optional<double> pointsAcrossWidth;  // ω / Interval
  // How far the refined Tm may lie from the analytic Tm on this grid (K): the parabola and the
  // trapezoid sum each shift it by about h²/ω; a larger distance is warned about.
  std::optional<double> tmTolerance;
  // u = Et/(k Tm) with the analytic Tm (the refined one without it).
  std::optional<double> u;
  // exp(−(νt/β) Σ) at the last grid point, the fraction released, −expm1(−(νt/β) Σ), computed without
  // subtracting from 1 so that a small fraction keeps its digits, and the check (νt/β) ∫ I dT
  // (trapezoids over the points), which for first-order kinetics equals releasedFraction.
  double filledFraction = 1;
  double releasedFraction = 0;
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
// calculations (or measured curves) that differ in β, with k in eV/K: the window's constant for its
// computation, kCodataBoltzmannEv for measured curves. Its slope is E, its intercept ln(E/(k νt)). The standard errors are
// those of the line's slope and of ln νt = ln(E/k) − intercept, from the residuals (n − 2 degrees of
// freedom); with three exact peaks they are as small as the parabola's error in Tm.
struct THeatingRateFit {
  double E;          // eV
  double frequency;  // νt, in the unit Nut is entered in (β as entered: per unit of β's time)
  double rmsResidual;  // of ln(Tm²/β)
  double EStandardError;             // eV
  double lnFrequency;                // ln νt
  double lnFrequencyStandardError;
  std::size_t count;                 // pairs fitted
};
// Needs at least three different positive β (a repeated β is one rate measured again, not another
// rate), every Tm positive, at least two different Tm; otherwise nothing.
inline constexpr std::size_t kMinHeatingRates = 3;
std::optional<THeatingRateFit> FitHeatingRates(std::span<const double> betas, std::span<const double> tms,
                                               double boltzmannEv = kWindowBoltzmannEv);

}  // namespace tsc
