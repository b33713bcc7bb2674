// A fit's warnings in plain words, one sentence each with a code (TNotice), from its result: not converged, a peak at
// the edge of the data or b at its bound, a peak the data hardly determine, peaks that merged,
// strongly correlated parameters, structure in the residuals, errors that could not be estimated.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fit/GlowFit.h"

namespace tsc {

// Above this |correlation| two parameters are named in a warning.
inline constexpr double kStrongCorrelation = 0.99;

// A peak whose area is above this multiple of the measured curve's whole area is marked.
inline constexpr double kMaxAreaRatio = 2;

// A z of the runs test (GoodnessOfFit.h) below this, at a FOM above 0.1 %, says the residuals
// follow a pattern rather than noise.
inline constexpr double kRunsZ = -4;

// The warnings of r (its peaks, model, correlation, residual and figures), whose data span lo..hi
// in T; why: the reason the errors are undetermined, when they are.
// Each has its code: "not_converged", "errors_undetermined", "peak_at_edge", "order_at_bound",
// "peak_undetermined", "peaks_merged", "strong_correlation", "residual_structure".
TNotices FitWarnings(const TFitResult& r, std::span<const double> T, double lo, double hi, const std::string& why);

// Adds to the marks of each peak of r (beside those of a bound) what makes it doubtful, each
// with its code: "undetermined" (a standard error of Im, E, Tm, b or s above its value, or no errors
// at all), "strongly_correlated" (one of its parameters correlated above kStrongCorrelation in
// size with another parameter), "area_out_of_range" (its area negative, or above kMaxAreaRatio
// times the measured curve's ∫ |I| dT over T, I).
void MarkDoubtfulPeaks(TFitResult& r, std::span<const double> T, std::span<const double> I);

}  // namespace tsc
