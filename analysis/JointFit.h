// The joint fit of a heating-rate series: first-order peaks fitted to every curve of the series at
// once, each peak's trap (E, s) shared by all curves, each curve with its own peak heights Im and
// its own background. The result is the one set of trap parameters that fits all curves together
// best, by least squares over all their points, not an average of single fits; where the curves'
// peaks shift with β as the trap demands, its errors are narrower than any single curve's.
//
// Per curve c and peak p the peak temperature follows from the shared trap through the first-order
// peak condition β_c E/(k Tm²) = s exp(−E/(k Tm)), and the curve is the exact first-order peak of
// fit/GlowModel at (Im_cp, E, Tm_cp) plus the curve's background. The parameters the search moves
// are E and ln s per peak (ln s for conditioning), ln Im per curve and peak, and the background's
// A, B per curve (A + B T).
//
// Units: T in K, β in K/s (TSeriesCurve's), E in eV with k CODATA's (kCodataBoltzmannEv), s in 1/s,
// Im and the background in the unit of the curves' I.
//
// Use: read the series (ReadMeasuredSeries), then JointFit(series, {}) to start from a single fit of
// each curve, or with options.peaks to start from given traps; a front end shows result.peaks with
// their errors, draws result.curves[i].fitted and .residual over series[i].points, and shows every
// notice (each in its own language by its code).
//   A series of four curves at 0.1, 0.3, 1 and 3 K/s of traps (0.9 eV, 1e11 /s) and (1.2 eV,
//   1e13 /s), each with noise of 1 % of its maximum, gives E 0.9001 ± 0.0007 and 1.2001 ± 0.0014 eV,
//   σ(E) a third of any single curve's fit.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/MeasuredSeries.h"
#include "calc/Notice.h"

namespace tsc {

// A value with its standard error; error is absent where the covariance could not be estimated.
// The errors assume the curves' noise independent from point to point.
struct TJointValue {
  double value = 0;
  std::optional<double> error;
};

// A trap to start from: E in eV (CODATA k), s in 1/s.
struct TJointTrap {
  double E = 0;
  double s = 0;
};

enum class TJointBackground { None, Linear };

// How the curves' points count against each other. The curves of a series differ in height (a
// curve's current grows about as β) and so in noise; weighted alike, the noisiest curve would rule
// the fit and the errors would assume one noise level for all.
enum class TJointWeighting {
  Equal,     // every point alike: the least squares of the residuals as they are
  PerCurve,  // a first pass weighted alike, then again with each curve's points weighted by
             // 1/σ_c², σ_c the curve's residual scatter after the first pass
};

struct TJointFitOptions {
  // The traps to start from, one per peak. Empty: the peaks of a single first-order fit of every
  // curve (FitGlowCurve; peakCount peaks, or as many as it finds), matched by rising Tm, E and
  // ln s each the median over the curves.
  std::vector<TJointTrap> peaks;
  std::optional<std::size_t> peakCount;
  TJointBackground background = TJointBackground::None;
  TJointWeighting weighting = TJointWeighting::PerCurve;
  std::size_t maxEvaluations = 400;  // per pass
  unsigned threads = 0;  // 0: one per core
};

// The most peaks and curves a joint fit takes.
inline constexpr std::size_t kMaxJointPeaks = 20;
inline constexpr std::size_t kMaxJointCurves = 100;
// Fewer points than this in a curve refuse the fit.
inline constexpr std::size_t kMinJointCurvePoints = 10;

struct TJointPeak {
  TJointValue E;    // eV
  TJointValue lnS;  // ln(s / (1/s))
  TJointValue s;    // 1/s; its error σ(ln s)·s, the first-order error of s
};

struct TJointCurve {
  std::string label;
  double beta = 0;                 // K/s
  std::vector<double> Tm;          // K, each peak's at this β from the shared trap (no error)
  std::vector<TJointValue> Im;     // each peak's maximum
  std::vector<TJointValue> background;  // A, B of A + B T; empty without a background
  std::vector<double> fitted;      // at every point of the curve, in its order
  std::vector<double> residual;    // measured − fitted
  // σ_c, in the unit of I, that the curve's points were weighted by (1/σ_c²); absent when weighted
  // alike (TJointWeighting::Equal, one curve, or a curve fitted exactly, whose σ_c would be 0).
  std::optional<double> noise;
};

struct TJointFitResult {
  bool fitted = false;  // false: nothing below the notices is meaningful
  std::vector<TJointPeak> peaks;  // in the order of the start's traps (rising Tm for the automatic start)
  std::vector<TJointCurve> curves;  // in the order of the series
  std::size_t points = 0, parameters = 0;
  double sumOfSquares = 0;  // Σ residual² over every curve's points, unweighted
  // The covariance of the parameters is s² (JᵀWJ)⁻¹, J the Jacobian of the model at all the curves'
  // points at the optimum, W the weights (1/σ_c² per curve, or 1), s² = Σ w r² / (points −
  // parameters), this figure: about 1 with per-curve weights, the residual variance without.
  double residualVariance = 0;
  bool converged = false;  // of the last pass
  bool errorsDetermined = false;
  std::size_t iterations = 0;   // accepted steps of the last pass
  std::size_t evaluations = 0;  // of the model over all points, both passes, with or without J
  std::vector<TJointTrap> start;  // where the search began
  // Refusals (fitted false): "joint_empty_series", "joint_too_many_curves", "joint_bad_heating_rate",
  // "joint_bad_curve" (too few points, T not rising, a value not finite), "joint_bad_start" (a trap
  // not positive and finite, none, or too many), "joint_no_start" (no single fit gave peaks).
  // Warnings: "joint_not_converged", "joint_errors_undetermined", "joint_same_heating_rate" (fewer
  // than two different β: E and s are then no better than a single fit's).
  TNotices notices;
};

// Never throws for any input (except std::bad_alloc).
TJointFitResult JointFit(std::span<const TSeriesCurve> series, const TJointFitOptions& options = {});

// The first-order peak temperature (K) of a trap heated at beta (K/s): the root of
// β E/(k Tm²) = s exp(−E/(k Tm)), k CODATA's; NaN where E, s or β is not positive and finite.
//   E 1 eV, s 1e12 /s, β 1 K/s gives 384.560 K.
double JointPeakTemperature(const TJointTrap& trap, double beta);

}  // namespace tsc
