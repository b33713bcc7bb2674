// The Bucci plot (integral method): with the charge still trapped at T proportional to the area
// left under the curve, a first-order peak relaxes with
//   τ(T) = ∫ from T to T* of I dT′ / (β I(T)) = τ0 exp(E/kT),   τ0 = 1/s,
// so ln τ against 1/(kT) is a straight line of slope E and intercept ln τ0 wherever T* lies where the
// peak has ended. Any other kinetics or another peak inside [T, T*] bends the line.
//
// The area is summed over the measured points (RemainingIntegrals: the trapezoid rule with its end
// correction). The default range is the peak's points holding at least kBucciFraction of its maximum,
// on both sides of the top; T* is the last point unless given.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "analysis/CurveTools.h"

namespace tsc {

inline constexpr double kBucciFraction = 0.25;
inline constexpr std::size_t kBucciMinPoints = 3;
// The current at T* above this fraction of the maximum leaves area out of every τ.
inline constexpr double kBucciEndFraction = 0.02;
// The halves of the range whose slopes differ by more than three standard errors and by more than
// this fraction of E are not one straight line.
inline constexpr double kBucciStraightTolerance = 0.01;

struct TBucciOptions {
  double beta = 1;  // K/s
  std::optional<double> endT;  // T* (K); the points up to it are integrated
  std::optional<double> windowLow, windowHigh;  // the range of the line (K)
  std::optional<double> peakNear;  // the peak: the prominent maximum nearest this T (K); the largest without it
  TCurveBackground background;
};

struct TBucciResult {
  double E = 0, EStandardError = 0;       // eV
  double lnTau0 = 0, lnTau0StandardError = 0;  // ln(τ0 / 1 s)
  double tau0 = 0;  // s
  double s = 0;     // 1/s, 1/τ0
  double rmsResidual = 0;   // of ln τ
  double lowT = 0, highT = 0, endT = 0;  // the range of the line and T* (K)
  std::vector<double> x, y;  // the plotted line's points: 1/(kT) in 1/eV, ln(τ / 1 s)
  double covariance = 0;     // of E and ln τ0
  TNotices notices;
};

// Raises EAnalysisError for a curve CheckCurve refuses (five points), a β that is not positive, no
// positive maximum, or fewer than kBucciMinPoints points of positive current and area in the range.
// Notices: "bucci_range_into_next_peak" (another prominent maximum between the range's start and T*),
// "bucci_not_straight", "bucci_end_before_tail" (I at T* above kBucciEndFraction of the maximum).
TBucciResult BucciPlot(std::span<const TCurvePoint> points, const TBucciOptions& options = {});

}  // namespace tsc
