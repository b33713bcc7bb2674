// A fit's warnings in plain words, one sentence each, from its result: not converged, a peak at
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

// A z of the runs test (GoodnessOfFit.h) below this, at a FOM above 0.1 %, says the residuals
// follow a pattern rather than noise.
inline constexpr double kRunsZ = -4;

// The warnings of r (its peaks, model, correlation, residual and figures), whose data span lo..hi
// in T; why: the reason the errors are undetermined, when they are.
std::vector<std::string> FitWarnings(const TFitResult& r, std::span<const double> T, double lo, double hi,
                                     const std::string& why);

}  // namespace tsc
