// Thermal sampling: a series of thermally sampled curves, each a narrow part of a distribution, each
// with its Bucci line ln τ = ln τ0,i + E_i/(kT). Where the lines meet in one point, the compensation
// point (Tc, τc), the levels obey the compensation law ln τ0 = ln τc − E/(kTc).
//
// The point is the weighted least-squares meeting point (x, L) of the lines (x = 1/(kT) in 1/eV,
// L = ln τ): it minimises Σ (ln τ0,i + E_i x − L)² / var_i(x), var_i(x) the variance of line i at x
// from its errors and their covariance, iterated from equal weights. The lines meet within their
// errors when χ² is below the 99th percentile of the χ² distribution of n − 2 degrees of freedom;
// otherwise "compensation_lines_do_not_meet" (a compensation point read into lines that do not meet
// is a known misreading). The σ of the point are those of the weighted fit, scaled by √(χ²/(n − 2))
// where that is above 1.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/Bucci.h"
#include "analysis/MeasuredSeries.h"

namespace tsc {

inline constexpr double kCompensationLevel = 0.99;

struct TSampledLine {
  std::string label;
  std::optional<TBucciResult> bucci;  // absent when the curve gives no line
  std::string leftOut;
};

struct TCompensationPoint {
  double Tc = 0, TcStandardError = 0;                // K
  double lnTauC = 0, lnTauCStandardError = 0;        // ln(τc / 1 s)
  double tauC = 0;                                   // s
  double chiSquare = 0;
  std::size_t degreesOfFreedom = 0;
};

struct TThermalSamplingResult {
  std::vector<TSampledLine> lines;
  std::optional<TCompensationPoint> compensation;  // needs two lines of different E at least
  // "thermal_sampling_line_left_out", "compensation_lines_do_not_meet", "compensation_untested"
  // (two lines always meet), "compensation_lines_parallel"
  TNotices notices;
};

// Each curve's Bucci line with `options` and the curve's own β.
TThermalSamplingResult ThermalSampling(std::span<const TSeriesCurve> series, const TBucciOptions& options = {});

// The meeting point of lines ln τ = a_i + E_i x with the errors of a_i and E_i and their covariance.
std::optional<TCompensationPoint> CompensationPoint(std::span<const TBucciResult> lines);

}  // namespace tsc
