// The peak count: without a number of peaks given, the count of the automatic start is changed a
// peak at a time while the information criterion says so: a peak is added where the smoothed
// residual is largest, the broadest peak is split in two, or a peak is removed; each change is a
// trial fit of its own, and the change that lowers the criterion most is kept.
//
// The criterion is the Bayesian one (BIC) on the residuals weighted by the curve's point-by-point
// noise (NoiseModel.h): n ln(χ²/n) + k ln n with χ² = Σ (r_i/σ_i)². BIC rather than AIC with its
// small-sample correction: a measured curve has hundreds of points for a few parameters, where
// AICc is AIC, whose penalty of 2 per parameter keeps peaks that fit the noise; BIC's ln n per
// parameter is consistent (the right count wins as the points grow). The weights make counting
// noise on a peak's top weigh as little as it deserves.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "calc/Notice.h"
#include "fit/GlowFit.h"
#include "fit/MultiStart.h"
#include "fit/ParameterMap.h"

namespace tsc {

// How much lower the criterion must be with a peak than without it for that peak to stay: a peak
// is added when that lowers the criterion by more, and removed unless removing it raises the
// criterion by more.
inline constexpr double kBicMargin = 10;

// A peak (or a residual) below this fraction of the curve's maximum is the model's rounding, not a
// peak: the count adds none such.
inline constexpr double kRoundingFraction = 1e-3;

// The most changes of the count one automatic count makes.
inline constexpr std::size_t kMaxCountChanges = 12;

// A trial's starts: options.starts divided by this, at least one. A trial starts from the optimum
// so far with one change, close to its own optimum, so that one start mostly does.
inline constexpr std::size_t kTrialStartsDivisor = 12;

// Removal is tried for at most this many peaks, those whose removal costs least; not for a peak
// whose removal raises the criterion by more than kHopelessRemoval before the rest is refitted,
// unless it overlaps another peak.
inline constexpr std::size_t kRemovalTrials = 2;
inline constexpr double kHopelessRemoval = 200;

// The residuals show structure (a split is worth a trial) where their runs of one sign are this
// many standard deviations fewer than random signs give.
inline constexpr double kStructureZ = 3;

// A peak where the residual I - fit, smoothed over a quarter of the fitted peaks' typical width,
// is largest, if it stands above the residual's noise there (4 standard errors of the smoothed
// mean, from the points' noise sigma), above a thousandth of the curve's maximum and inside the
// range; its E/Tm the fitted peaks' mean, so that its width is like theirs. Nothing without fitted
// peaks.
std::optional<TGlowPeak> ResidualPeak(const TParameterMap& map, const TNaturalParameters& fitted,
                                      std::span<const double> T, std::span<const double> I,
                                      std::span<const double> sigma);

// The criterion of a search's optimum on map for the curve T, I with noise sigma; infinite where
// the search found nothing finite.
double CountCriterion(const TParameterMap& map, const TSearch& search, std::span<const double> T,
                      std::span<const double> I, std::span<const double> sigma);

// One count the search accepted, with its criterion.
struct TCountStep {
  TParameterMap map;
  TSearch search;
  double criterion = 0;
};

struct TPeakCount {
  // Every usable count the search went through, in order; the last is the best. Empty when none
  // could be fitted. (The search may pass through a count that is not usable on its way.)
  std::vector<TCountStep> accepted;
  // Why the count stopped, coded: "no_better_count" (no change lowers the criterion enough),
  // "most_peaks" (kMaxFitPeaks, or as many as the points determine), "most_changes"
  // (kMaxCountChanges), "no_usable_count" (no count could be fitted).
  TNotice stop;
  bool cancelled = false;
  // Of the trials, the first search's not included.
  std::size_t evaluations = 0, jacobianEvaluations = 0;
};

// Where a trial's progress goes: the fraction of the whole count done, 0 to 1.
using TCountProgress = std::function<void(double fraction)>;

// Changes the count of first (the search on map from the automatic start peaks and background)
// while the criterion says so, each trial a MultiStart (usable as it decides). A state that is not usable is never accepted, so that a degenerate optimum gives
// way to another count; where first found nothing, the changes start from the start's peaks.
// Peaks that carry a user's constraints are not removed. progress reports the trials' part, from
// 0 to 1, never falling back.
TPeakCount SearchPeakCount(const TParameterMap& map, TSearch first, const std::vector<TGlowPeak>& start,
                           const std::array<double, 3>& background, std::span<const double> T,
                           std::span<const double> I, std::span<const double> sigma, const TFitOptions& options,
                           const TUsable& usable, const TCountProgress& progress);

}  // namespace tsc
