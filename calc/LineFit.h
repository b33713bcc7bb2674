// The least-squares straight line y = intercept + slope x through points, with the standard errors
// from the residuals: the one line fit of the system (the heating-rate estimate, the Arrhenius
// plots of the analyses of measured curves).
//   x {1, 2, 3}, y {1, 3, 5} gives slope 2, intercept -1, residuals 0, standard errors 0.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tsc {

struct TLineFit {
  double slope = 0;
  double intercept = 0;
  // Standard errors of slope and intercept and their covariance, from the residual variance
  // (sum of squares / (n - 2)); 0 with exactly two points, which the line meets exactly.
  double slopeStandardError = 0;
  double interceptStandardError = 0;
  double covariance = 0;
  double residualVariance = 0;
  double rmsResidual = 0;  // sqrt(sum of squares / n)
  double meanX = 0;
  std::size_t count = 0;
};

// Needs at least two points of finite x and y, the same number of each, and x not all equal;
// otherwise nothing.
std::optional<TLineFit> FitLine(std::span<const double> x, std::span<const double> y);

}  // namespace tsc
