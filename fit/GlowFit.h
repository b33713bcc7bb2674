// Least-squares fit of glow peaks and a background to a measured curve, from automatic starting
// values, with standard errors from the covariance at the optimum.
//
// The fit runs Levenberg–Marquardt (LeastSquares.h) from several starts: the automatic start and perturbed
// copies of it, spread over threads; the start with the smallest sum of squares wins, ties going to
// the lower start number, so the result does not depend on the number of threads. It is pure C++:
// a caller may run it off its GUI thread, follow it through `progress` and stop it with `cancel`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Notice.h"
#include "fit/Constraints.h"
#include "fit/GlowModel.h"
#include "fit/Weights.h"

namespace tsc {

// The most peaks a fit takes (automatic or asked for).
inline constexpr std::size_t kMaxFitPeaks = 20;

// The unit a heating rate is given in. Frequency factors are per second whatever it is.
enum class TRateUnit { KelvinPerSecond, KelvinPerMinute };

// "K/s" and "K/min", as the command line and the reports write them.
std::string_view RateUnitName(TRateUnit unit);
std::optional<TRateUnit> RateUnitOfName(std::string_view name);
// A heating rate in K/s: 2 K/min gives 1/30.
double RatePerSecond(double rate, TRateUnit unit);

struct TFitOptions {
  TKinetics kinetics = TKinetics::FirstOrder;
  TBackground background = TBackground::None;
  // The number of peaks; without it the peaks the smoothed second derivative shows.
  std::optional<std::size_t> peakCount;
  // Approximate peak temperatures (K), one per peak, within the measured range; when given they set
  // the number of peaks.
  std::vector<double> peakAt;
  // Constraints of peak 1, 2, ... numbered in the order of the automatic start's Tm (ascending);
  // peaks beyond (and peaks the automatic count adds) have none. A fixed value stays exactly,
  // a bound is never crossed (Constraints.h).
  std::vector<TPeakConstraints> peakConstraints;
  // Constraints of the background's parameters (Constraints.h).
  TBackgroundConstraints backgroundConstraints;
  // E's bounds (eV) for every peak whose own constraints set none.
  double minE = kDefaultMinE, maxE = kDefaultMaxE;
  // The heating rate in betaUnit, for the frequency factors (per second) and n0; by default 2 K/min
  // as the main window starts.
  double beta = 2;
  TRateUnit betaUnit = TRateUnit::KelvinPerMinute;
  // The points' weights (Weights.h); sigma holds one standard deviation per point (in the order
  // of T, above 0) for TWeights::Sigma and is empty otherwise.
  TWeights weights = TWeights::Unit;
  std::vector<double> sigma;
  // How the errors are estimated (Weights.h); Automatic by default.
  TErrorEstimate errors = TErrorEstimate::Automatic;
  // At most the automatic start and starts - 1 perturbed copies: they run in rounds of four, and
  // once three agree on the lowest sum of squares the rest are left out.
  std::size_t starts = 12;
  // Runs every one of `starts`, even once three agree (where a user asked for a number of starts).
  bool everyStart = false;
  unsigned threads = 0;        // 0: one per core
  std::uint64_t seed = 1;      // of the perturbations
  // Set to true from any thread to stop the fit; it then ends with TFitStatus::Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // The progress of the whole fit, the automatic count's trials included: done of total, never
  // falling back, total at the end alone; from the fit's threads, one call at a time.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// A fitted or derived quantity with one standard error. Where the data do not determine the
// error (the covariance could not be estimated), error is NaN and errorDetermined false: a report
// says "undetermined" or leaves it out, never a number.
// A fixed parameter and one that ended at a bound have no error (error NaN, errorDetermined false):
// fixed or bound says why.
struct TEstimate {
  double value = 0;
  double error = 0;
  bool errorDetermined = true;
  bool fixed = false;
  TBoundState bound = TBoundState::Inside;
};

struct TFittedPeak {
  TEstimate Im, E, Tm;
  std::optional<TEstimate> b;  // the kinetics' fourth parameter, where it has one: b, R or w (KineticsTable)
  TEstimate s;                 // frequency factor per second (effective s n0^(b-1) for general order)
  TEstimate area;              // ∫ I dT
  TEstimate n0;                // area / β, β in K/s
  // For the Kitis forms (first-approx, general): the largest |Kitis - exact| of the peak with the
  // fitted Im, E, Tm[, b] over the measured temperatures, relative to Im, and the temperature where
  // it lies (K); the exact curve is that of models/GeneralOrder.h (b = 1 for first order).
  struct TApproximation {
    double maximum, T;
  };
  std::optional<TApproximation> approximation;
  // What makes the peak doubtful, each with its code: "at_lower_bound", "at_upper_bound" (a
  // parameter ended at a bound), "frequency_out_of_range" (s outside 1e3–1e20 per second),
  // "undetermined", "strongly_correlated", "area_out_of_range" (MarkDoubtfulPeaks, FitWarnings.h).
  TNotices marks;
};

enum class TFitStatus { Fitted, Failed, Cancelled };

struct TFitResult {
  TFitStatus status = TFitStatus::Failed;
  std::string failure;      // why, when not Fitted
  std::string failureCode;  // its code (FailureCodes below)
  TFitOptions options;  // as used (without the callbacks and the sigma column)
  TGlowModel model;     // at the optimum
  std::vector<TFittedPeak> peaks;          // ascending Tm
  std::vector<TEstimate> background;       // A, B[, C] as in A + B T or A + B exp(T/C)
  std::size_t points = 0, parameters = 0;  // parameters: the free ones (fixed ones left out)
  double fom = 0;                // Σ|measured - fit| / Σ fit × 100 %
  double sumOfSquares = 0;       // Σ (measured - fit)²
  // Σ ((measured - fit)/σ)² / (points - parameters), σ as the weights give it (1 for unit weights).
  double reducedChiSquare = 0;
  // The information criteria for Gaussian errors of one unknown variance (GoodnessOfFit.h):
  // AIC = n ln(SSR/n) + 2k and BIC = n ln(SSR/n) + k ln n, n points, k parameters.
  double aic = 0, bic = 0;
  // The fitted curve and the residual measured - fit at every measured point, in the caller's order.
  std::vector<double> fitted, residual;
  // Where the winning start began (fixed parameters at their values), in the order of correlation (the background's B as in
  // A + B T or A + B exp(T/C)).
  std::vector<double> startValues;
  std::size_t iterations = 0;    // of the winning start
  std::size_t bestStart = 0;
  // Model and Jacobian evaluations of the whole fit: every start and every peak-count trial.
  std::size_t evaluations = 0, jacobianEvaluations = 0;
  bool converged = false;
  // Whether the covariance could be estimated; when not, every error is undetermined
  // (TEstimate::errorDetermined), correlation is empty and a warning says why.
  bool errorsDetermined = false;
  // How the errors were estimated (Classic or Sandwich, never Automatic), and whether they were
  // scaled by the residual variance (reduced χ²): only with unit weights, where σ is unknown.
  TErrorEstimate errorsFrom = TErrorEstimate::Classic;
  bool errorsScaled = true;
  // Where the choice was automatic: the p-value of the test whether the residuals' size follows
  // the curve (GoodnessOfFit.h: ResidualSpreadTest); NaN where it was not made.
  double spreadTestP = std::numeric_limits<double>::quiet_NaN();
  // correlation[i][j] of the parameters in the order Im, E, Tm[, b] per peak, then background; a
  // fixed parameter or one at a bound has 1 on the diagonal and 0 elsewhere
  std::vector<std::vector<double>> correlation;
  TNotices warnings;  // in plain words, one sentence each, with its code (FitWarnings.h)
  // The automatic count's end, coded (PeakCount.h: "no_better_count", "most_peaks", "most_changes");
  // empty code where the number of peaks was given.
  TNotice peakCount;
};

// The codes of a failure, its text in TFitResult::failure: "bad_input" (the curve or the options),
// "bad_constraints", "no_peak" (none stands out of the noise), "too_few_points", "no_finite_fit",
// "not_finite_at_optimum", "derived_out_of_range", "cancelled"; a caller that runs the fit may add
// its own ("out_of_memory", "internal_error"). "fit_failed" is any other.
// A failure as a notice.
inline TNotice FailureOf(const TFitResult& r) { return {r.failureCode, r.failure}; }

// Fits T, I (equal sizes, any order of T). Never throws for any values; a curve that cannot be
// fitted gives status Failed with the reason. The stages: the automatic start (StartValues.h),
// the parameter map (ParameterMap.h), the search (MultiStart.h), the peak count (PeakCount.h),
// the uncertainty (Uncertainty.h) and the warnings (FitWarnings.h).
// What is wrong with the options' peak temperatures or constraints for a curve measured from lo to
// hi (K), or nothing: a peak temperature outside lo..hi, a bound not below its other bound, a fixed
// value or start outside what its parameter can be.
std::optional<std::string> ConstraintsProblem(const TFitOptions& options, double lo, double hi);

TFitResult FitGlowCurve(std::span<const double> T, std::span<const double> I, const TFitOptions& options);

}  // namespace tsc
