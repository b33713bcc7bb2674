// The peak count: without a number of peaks given, one more peak is tried where the smoothed
// residual is largest, and kept while it lowers the Bayesian information criterion clearly.
#pragma once

#include <optional>
#include <span>

#include "fit/GlowFit.h"
#include "fit/MultiStart.h"
#include "fit/ParameterMap.h"

namespace tsc {

// How much lower the information criterion of one more peak must be for that peak to stay.
inline constexpr double kBicMargin = 10;

// A peak where the residual I - fit, smoothed over a quarter of the fitted peaks' typical width,
// is largest, if it stands above the residual's noise there (4 standard errors of the smoothed
// mean), above a thousandth of the curve's maximum and inside the range; its E/Tm the fitted
// peaks' mean, so that its width is like theirs. Nothing without fitted peaks.
std::optional<TGlowPeak> ResidualPeak(const TParameterMap& map, const TNaturalParameters& fitted,
                                      std::span<const double> T, std::span<const double> I);

// Adds peaks to map and search, a trial at a time from the optimum so far plus ResidualPeak (a
// third of options.starts each), while map.peaks < kMaxFitPeaks, the points outnumber the
// parameters and the trial's BIC is kBicMargin below the current one. The trials' evaluations are
// counted into search. Returns false when cancelled.
bool AddPeaksWhileBicFalls(TParameterMap& map, TSearch& search, std::span<const double> T,
                           std::span<const double> I, const TFitOptions& options);

}  // namespace tsc
