#include "analysis/CurveTools.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tsc {

std::string Readable(double x) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6).ptr;
  return std::string(buffer, end);
}

void CheckCurve(std::span<const TCurvePoint> points, std::size_t minPoints) {
  if (points.size() < minPoints) {
    throw EAnalysisError("the curve has " + std::to_string(points.size()) + " points; the analysis needs at least " +
                         std::to_string(minPoints));
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TCurvePoint& p = points[i];
    if (!(std::isfinite(p.T) && p.T > 0) || !std::isfinite(p.I)) {
      throw EAnalysisError("point " + std::to_string(i + 1) + " is not a finite current at a positive temperature");
    }
    if (i > 0 && !(p.T > points[i - 1].T)) {
      throw EAnalysisError("the temperature does not rise at point " + std::to_string(i + 1) +
                           " (the analyses need strictly rising temperatures)");
    }
  }
}

namespace {

double Interpolate(std::span<const TCurvePoint> curve, double T) {
  if (T <= curve.front().T) return curve.front().I;
  if (T >= curve.back().T) return curve.back().I;
  const auto upper = std::upper_bound(curve.begin(), curve.end(), T,
                                      [](double t, const TCurvePoint& p) { return t < p.T; });
  const TCurvePoint& b = *upper;
  const TCurvePoint& a = *(upper - 1);
  return a.I + (b.I - a.I) * (T - a.T) / (b.T - a.T);
}

// The slope of I at every point: the derivative of the cubic through four neighbouring points (the
// point, one before and two after, shifted inside at the ends), exact for a cubic on any grid; with
// fewer points that of the parabola or the chord.
std::vector<double> Slopes(std::span<const TCurvePoint> p) {
  const std::size_t n = p.size();
  std::vector<double> d(n, 0.0);
  if (n < 2) return d;
  const std::size_t width = std::min<std::size_t>(4, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = std::min(i > 0 ? i - 1 : 0, n - width);
    const double x = p[i].T;
    double slope = 0;
    // d/dx of the Lagrange basis l_j at x: sum over m != j of prod over l != j, m of (x - x_l), over
    // the product of (x_j - x_l).
    for (std::size_t j = first; j < first + width; ++j) {
      double denominator = 1, numerator = 0;
      for (std::size_t l = first; l < first + width; ++l) {
        if (l != j) denominator *= p[j].T - p[l].T;
      }
      for (std::size_t m = first; m < first + width; ++m) {
        if (m == j) continue;
        double product = 1;
        for (std::size_t l = first; l < first + width; ++l) {
          if (l != j && l != m) product *= x - p[l].T;
        }
        numerator += product;
      }
      slope += p[j].I * numerator / denominator;
    }
    d[i] = slope;
  }
  return d;
}

}  // namespace

std::vector<TCurvePoint> SubtractBackground(std::span<const TCurvePoint> points, const TCurveBackground& background,
                                            TNotices& notices) {
  std::vector<TCurvePoint> out(points.begin(), points.end());
  if (!background.curve.empty()) CheckCurve(background.curve, 1);
  bool beyond = false;
  for (TCurvePoint& p : out) {
    p.I -= background.constant;
    if (!background.curve.empty()) {
      beyond = beyond || p.T < background.curve.front().T || p.T > background.curve.back().T;
      p.I -= Interpolate(background.curve, p.T);
    }
  }
  if (beyond) {
    notices.push_back({"background_extrapolated",
                       "The background curve does not cover the whole curve; its end values were held beyond its "
                       "ends."});
  }
  return out;
}

std::vector<double> RemainingIntegrals(std::span<const TCurvePoint> points) {
  const std::size_t n = points.size();
  std::vector<double> remaining(n, 0.0);
  const std::vector<double> d = Slopes(points);
  for (std::size_t i = n; i-- > 1;) {
    const double h = points[i].T - points[i - 1].T;
    const double piece = h / 2 * (points[i - 1].I + points[i].I) - h * h / 12 * (d[i] - d[i - 1]);
    remaining[i - 1] = remaining[i] + piece;
  }
  return remaining;
}

double TrapezoidIntegral(std::span<const TCurvePoint> points) {
  double sum = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    sum += (points[i].T - points[i - 1].T) / 2 * (points[i - 1].I + points[i].I);
  }
  return sum;
}

std::size_t LargestPoint(std::span<const TCurvePoint> points) {
  return static_cast<std::size_t>(
      std::max_element(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.I < b.I; }) -
      points.begin());
}

namespace {

// The lowest I between index i and the nearest point higher than it in direction step (+1 or -1),
// or the curve's end.
double LowestBeforeHigher(std::span<const TCurvePoint> p, std::size_t i, int step) {
  double lowest = p[i].I;
  for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
       j >= 0 && j < static_cast<std::ptrdiff_t>(p.size()); j += step) {
    if (p[static_cast<std::size_t>(j)].I > p[i].I) break;
    lowest = std::min(lowest, p[static_cast<std::size_t>(j)].I);
  }
  return lowest;
}

}  // namespace

std::vector<std::size_t> ProminentMaxima(std::span<const TCurvePoint> p, double minProminence) {
  std::vector<std::size_t> maxima;
  if (p.size() < 3) return maxima;
  const auto [lo, hi] = std::minmax_element(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.I < b.I; });
  const double needed = minProminence * (hi->I - lo->I);
  if (!(needed > 0)) return maxima;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    // A flat top counts once, at its first point.
    if (!(p[i].I > p[i - 1].I && p[i].I >= p[i + 1].I)) continue;
    if (p[i].I - lo->I < needed) continue;
    std::size_t j = i + 1;
    while (j + 1 < p.size() && p[j].I == p[i].I) ++j;
    if (p[j].I > p[i].I) continue;  // a shoulder step, not a top
    const double base = std::max(LowestBeforeHigher(p, i, -1), LowestBeforeHigher(p, j - 1, +1));
    if (p[i].I - base >= needed) maxima.push_back(i);
  }
  return maxima;
}

namespace {

// The vertex of the polynomial c (in u) nearest u0 by Newton's method on its derivative; nothing when
// it does not converge.
std::optional<double> Vertex(const Eigen::VectorXd& c, double u0) {
  double u = u0;
  for (int iteration = 0; iteration < 60; ++iteration) {
    double d1 = 0, d2 = 0;
    for (Eigen::Index k = 1; k < c.size(); ++k) {
      d1 += static_cast<double>(k) * c(k) * std::pow(u, static_cast<double>(k - 1));
      if (k >= 2) d2 += static_cast<double>(k * (k - 1)) * c(k) * std::pow(u, static_cast<double>(k - 2));
    }
    if (!(d2 < 0)) return std::nullopt;
    const double step = d1 / d2;
    u -= step;
    if (!std::isfinite(u)) return std::nullopt;
    if (std::abs(step) < 1e-13) return u;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TCurvePoint> RefinePeakTop(std::span<const TCurvePoint> p, std::size_t index) {
  if (index == 0 || index + 1 >= p.size() || !(p[index].I > 0)) return std::nullopt;
  const double threshold = kTopFraction * p[index].I;
  std::size_t first = index - 1, last = index + 1;
  while (first > 0 && (p[first - 1].I >= threshold || index - first < 2)) --first;
  while (last + 1 < p.size() && (p[last + 1].I >= threshold || last - index < 2)) ++last;
  const std::size_t count = last - first + 1;
  const int degree = count >= 7 ? 4 : count >= 5 ? 3 : 2;
  Eigen::MatrixXd A(count, degree + 1);
  Eigen::VectorXd y(count);
  const double t0 = p[index].T;
  const double scale = std::max(p[last].T - t0, t0 - p[first].T);
  for (std::size_t r = 0; r < count; ++r) {
    const TCurvePoint& q = p[first + r];
    if (!(q.I > 0)) return std::nullopt;
    const double u = (q.T - t0) / scale;
    for (int c = 0; c <= degree; ++c) A(static_cast<Eigen::Index>(r), c) = std::pow(u, c);
    y(static_cast<Eigen::Index>(r)) = std::log(q.I);
  }
  const Eigen::VectorXd c = A.colPivHouseholderQr().solve(y);
  if (!(c(2) < 0)) return std::nullopt;
  const std::optional<double> u = Vertex(c, -c(1) / (2 * c(2)));
  const double lower = (p[first].T - t0) / scale, upper = (p[last].T - t0) / scale;
  if (!u || *u < lower || *u > upper) return std::nullopt;
  double lnI = 0;
  for (Eigen::Index k = 0; k < c.size(); ++k) lnI += c(k) * std::pow(*u, static_cast<double>(k));
  return TCurvePoint{t0 + *u * scale, std::exp(lnI)};
}

}  // namespace tsc
