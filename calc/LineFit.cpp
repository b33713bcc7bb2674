#include "calc/LineFit.h"

#include <cmath>

namespace tsc {

std::optional<TLineFit> FitLine(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  if (n < 2 || y.size() != n) return std::nullopt;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return std::nullopt;
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (!(sxx > 0) || !std::isfinite(sxx)) return std::nullopt;
  TLineFit line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = y[i] - (line.intercept + line.slope * x[i]);
    squares += e * e;
  }
  line.residualVariance = n > 2 ? squares / static_cast<double>(n - 2) : 0;
  line.slopeStandardError = std::sqrt(line.residualVariance / sxx);
  line.interceptStandardError = std::sqrt(line.residualVariance * (1 / static_cast<double>(n) + mx * mx / sxx));
  line.covariance = -mx * line.residualVariance / sxx;
  line.rmsResidual = std::sqrt(squares / static_cast<double>(n));
  line.meanX = mx;
  line.count = n;
  return line;
}

}  // namespace tsc
