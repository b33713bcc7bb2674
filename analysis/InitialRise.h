// The initial-rise method: on the rising edge of a peak, where the traps have hardly begun to
// empty, I ∝ exp(−E/kT) whatever the kinetics, so the least-squares line of ln I against 1/(kT)
// has the slope −E.
//
// The default range is the rising edge of the peak from `fraction` of its maximum down two decades
// (to fraction/100 of the maximum) or to the noise floor where that is higher. The noise floor is
// three times the noise of the lowest-temperature tenth of the points (at least five), the noise
// being 1.4826 × the median of |ΔI| / √2 between neighbours there. Going down the edge, the range
// also stops where the current rises above its top by more than that floor (another peak below, or a
// background). A user window [T1, T2] replaces the default range.
//
// The method reads the onset of the release as part of the slope, so E comes out low; modelBias is
// that relative error for the very points used, computed on the exact first-order peak (fit's
// GlowModel) with the curve's Tm and the E that, so biased, gives the result's E. On a first-order peak with u = E/kTm ≈ 30 the default range gives
// about −0.5 % at 10 % and −1.75 % at 30 % (tests/analysis/initial_rise_bias.py).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "analysis/CurveTools.h"

namespace tsc {

inline constexpr double kInitialRiseFraction = 0.1;
inline constexpr double kInitialRiseDecades = 2;
inline constexpr std::size_t kInitialRiseMinPoints = 3;

struct TInitialRiseOptions {
  double fraction = kInitialRiseFraction;  // top of the default range, of the peak's maximum
  double decades = kInitialRiseDecades;    // the default range's depth below its top (of I)
  // A range chosen by the user (K, T1 < T2); the points with positive I in it are used.
  std::optional<double> windowLow, windowHigh;
  // The peak analysed: the prominent maximum nearest this temperature (K); the largest without it.
  std::optional<double> peakNear;
  TCurveBackground background;
};

struct TInitialRiseResult {
  double E = 0;                // eV
  double EStandardError = 0;   // eV, of the line's slope
  double lnPrefactor = 0;      // intercept of ln I (I in its unit) at 1/kT = 0
  TCurvePoint peak{0, 0};      // the analysed peak's refined top (K, unit of I)
  double topFraction = 0;      // the largest I used over the peak's maximum
  double bottomFraction = 0;   // the smallest
  double modelBias = 0;        // relative error of E on an exact first-order peak over these points
  std::vector<TCurvePoint> used;  // the points fitted (background taken off)
  TNotices notices;
};

// Raises EAnalysisError for a curve CheckCurve refuses (fewer than five points), a curve with no
// positive maximum, or fewer than kInitialRiseMinPoints positive points in the range.
// Notices: "initial_rise_above_fraction" (a window reaching above `fraction` of the maximum, with the
// bias it brings), "initial_rise_past_maximum" (a window beyond the peak's top), "initial_rise_other_peak"
// (the default range stopped where the current rose again below it: another peak or a background).
TInitialRiseResult InitialRise(std::span<const TCurvePoint> points, const TInitialRiseOptions& options = {});

// The relative error of the initial-rise E on the exact first-order peak of energy E (eV) and peak
// temperature Tm (K) for a line over the temperatures T (K): slope/E − 1.
double InitialRiseModelBias(double E, double Tm, std::span<const double> T);

}  // namespace tsc
