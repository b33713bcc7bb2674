/*
 * Goodness-of-fit figures computed from a fit's values and residuals, each independent of the
 * others. The runs test sorts point indices by T, and the spread test regresses squared residuals
 * on the fitted values.
 */
#include "fit/GoodnessOfFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace tsc {

double Aic(std::size_t n, double ssr, std::size_t k) {
  const double points = static_cast<double>(n);
  return points * std::log(ssr / points) + 2 * static_cast<double>(k);
}

double Bic(std::size_t n, double ssr, std::size_t k) {
  const double points = static_cast<double>(n);
  return points * std::log(ssr / points) + static_cast<double>(k) * std::log(points);
}

double FigureOfMerit(std::span<const double> fitted, std::span<const double> residual) {
  double absSum = 0, fitSum = 0;
  // Only the first min(fitted, residual) points count.
  for (std::size_t i = 0; i < fitted.size() && i < residual.size(); ++i) {
    absSum += std::fabs(residual[i]);
    fitSum += fitted[i];
  }
  return fitSum > 0 ? absSum / fitSum * 100 : std::numeric_limits<double>::infinity();
}

TRunsTest RunsOfResiduals(std::span<const double> T, std::span<const double> residual) {
  const std::size_t n = std::min(T.size(), residual.size());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // The indices are sorted, not the data, so residuals may arrive in any T order; stable_sort
  // keeps equal temperatures in their given order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  TRunsTest t;
  // last starts at 0, so the first nonzero residual always opens a run.
  int last = 0;
  for (std::size_t i : order) {
    const int sign = residual[i] > 0 ? 1 : residual[i] < 0 ? -1 : 0;
    // A zero residual is skipped without resetting last, so it neither ends nor starts a run.
    if (sign == 0) continue;
    (sign > 0 ? t.plus : t.minus) += 1;
    if (sign != last) t.runs += 1;
    last = sign;
  }
  const double count = t.plus + t.minus;
  t.usable = t.plus > 0 && t.minus > 0 && count > 10;
  if (!t.usable) return t;
  t.expected = 2 * t.plus * t.minus / count + 1;
  // plus 6 and minus 6 give count 12, expected 7 and var 6·5/11 ≈ 2.73.
  const double var = (t.expected - 1) * (t.expected - 2) / (count - 1);
  t.z = var > 0 ? (t.runs - t.expected) / std::sqrt(var) : 0;
  return t;
}

TSpreadTest ResidualSpreadTest(std::span<const double> fitted, std::span<const double> residual) {
  const std::size_t n = std::min(fitted.size(), residual.size());
  TSpreadTest t;
  // Below 10 points the test stays unusable, with p 1.
  if (n < 10) return t;
  double meanF = 0, meanU = 0;
  for (std::size_t i = 0; i < n; ++i) {
    meanF += fitted[i];
    meanU += residual[i] * residual[i];
  }
  meanF /= static_cast<double>(n);
  meanU /= static_cast<double>(n);
  double sff = 0, suu = 0, sfu = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double f = fitted[i] - meanF, u = residual[i] * residual[i] - meanU;
    sff += f * f;
    suu += u * u;
    sfu += f * u;
  }
  if (!(sff > 0 && suu > 0 && meanU > 0) || !std::isfinite(sff * suu)) return t;
  t.usable = true;
  // This equals sfu² / (sff · 2 meanU²), the header's statistic.
  t.statistic = (sfu / sff) * sfu / (2 * meanU * meanU);
  t.p = std::erfc(std::sqrt(t.statistic / 2));
  return t;
}

}  // namespace tsc
