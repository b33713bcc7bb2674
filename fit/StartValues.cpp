// Automatic starting values: the curve on an even grid, smoothed by local quadratics
// (Savitzky–Golay), whose second derivative has a deep minimum at each peak, even one that shows
// only as a shoulder.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "calc/PeakAnalysis.h"
#include "calc/PhysicalConstants.h"
#include "fit/NoiseModel.h"
#include "fit/StartValues.h"

namespace tsc {
namespace {

constexpr double kEvOverK = kElementaryCharge / kBoltzmann;
constexpr double kMinStartE = 0.05, kMaxStartE = 10;  // eV

struct TCandidate {
  std::size_t j;
  double depth;
};

// The curve smoothed by local quadratics over 2 half + 1 points, its second derivative, and the
// second derivative's minima: strong where they stand out of the noise, weak otherwise, each list
// deepest first.
struct TScale {
  std::size_t half = 0;
  std::vector<double> smooth, d2;
  double smoothMax = 0;
  std::vector<TCandidate> strong, weak;
};

TScale AnalyseScale(const TEvenCurve& c, std::size_t half, const std::vector<double>& noise) {
  const std::size_t n = c.y.size();
  TScale out;
  out.half = half;
  double s0 = 0, s2 = 0, s4 = 0;
  for (long i = -static_cast<long>(half); i <= static_cast<long>(half); ++i) {
    s0 += 1;
    s2 += static_cast<double>(i * i);
    s4 += static_cast<double>(i * i) * static_cast<double>(i * i);
  }
  const double curvatureDenominator = s4 - s2 * s2 / s0;
  double coefficientNorm = 0;
  for (long i = -static_cast<long>(half); i <= static_cast<long>(half); ++i)
    coefficientNorm += std::pow(static_cast<double>(i * i) - s2 / s0, 2);
  std::vector<double>& smooth = out.smooth;
  std::vector<double>& d2 = out.d2;
  smooth = c.y;
  d2.assign(n, 0.0);
  for (std::size_t j = half; j + half < n; ++j) {
    double sy = 0, si2y = 0;
    for (long i = -static_cast<long>(half); i <= static_cast<long>(half); ++i) {
      const double y = c.y[j + i];
      sy += y;
      si2y += static_cast<double>(i * i) * y;
    }
    smooth[j] = (s4 * sy - s2 * si2y) / (s0 * s4 - s2 * s2);
    d2[j] = 2 * (si2y - s2 / s0 * sy) / curvatureDenominator / (c.h * c.h);
  }
  // The second derivative's noise where the curve's own noise is noise[j] (point by point, so that
  // the counting noise on a peak's top is not taken for more peaks).
  const double d2PerNoise = 2 * std::sqrt(coefficientNorm) / curvatureDenominator / (c.h * c.h);
  const double deepest = -*std::min_element(d2.begin(), d2.end());
  const auto thresholdAt = [&](std::size_t j) { return std::max(5 * d2PerNoise * noise[j], 1e-3 * deepest); };
  const double smoothMax = out.smoothMax = *std::max_element(smooth.begin(), smooth.end());

  std::vector<TCandidate>& strong = out.strong;
  std::vector<TCandidate>& weak = out.weak;
  // Noise makes several minima within one peak's dip; a minimum counts as a peak only when the
  // second derivative rises by the threshold between it and any deeper one (its prominence).
  const std::size_t first = half + 1, last = n - half - 2;
  for (std::size_t j = first; j <= last && last < n; ++j) {
    if (!(d2[j] < 0 && d2[j] < d2[j - 1] && d2[j] <= d2[j + 1])) continue;
    double leftRise = 0, rightRise = 0;
    for (std::size_t i = j; i-- > first - 1 && d2[i] >= d2[j];) leftRise = std::max(leftRise, d2[i] - d2[j]);
    for (std::size_t i = j + 1; i <= last + 1 && d2[i] >= d2[j]; ++i) rightRise = std::max(rightRise, d2[i] - d2[j]);
    const double prominence = std::min(leftRise, rightRise);
    const double threshold = thresholdAt(j);
    const bool significant = -d2[j] > threshold && prominence > threshold && smooth[j] > 0.01 * smoothMax;
    (significant ? strong : weak).push_back({j, -d2[j]});
  }
  const auto deeper = [](const TCandidate& a, const TCandidate& b) { return a.depth > b.depth; };
  std::sort(strong.begin(), strong.end(), deeper);
  std::sort(weak.begin(), weak.end(), deeper);
  return out;
}

}  // namespace

TEvenCurve MakeEvenCurve(std::span<const double> T, std::span<const double> I, TBackground background) {
  TEvenCurve c;
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  if (order.size() < 2) return c;
  c.lo = T[order.front()];
  c.hi = T[order.back()];
  if (!(c.hi > c.lo)) return c;
  std::size_t distinct = 1;
  for (std::size_t k = 1; k < order.size(); ++k) distinct += T[order[k]] != T[order[k - 1]];
  const std::size_t m = std::clamp<std::size_t>(distinct, 64, 4096);
  c.h = (c.hi - c.lo) / static_cast<double>(m - 1);
  c.y.resize(m);
  std::size_t k = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const double t = j + 1 == m ? c.hi : c.lo + c.h * static_cast<double>(j);
    while (k + 2 < order.size() && T[order[k + 1]] < t) ++k;
    const double t0 = T[order[k]], t1 = T[order[k + 1]];
    const double i0 = I[order[k]], i1 = I[order[k + 1]];
    c.y[j] = t1 > t0 ? i0 + (i1 - i0) * std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : (i0 + i1) / 2;
  }
  // The background under the peaks: the line through the curve's first and last few per cent.
  if (background != TBackground::None) {
    const std::size_t edge = std::max<std::size_t>(2, m / 30);
    double first = 0, last = 0;
    for (std::size_t j = 0; j < edge; ++j) {
      first += c.y[j];
      last += c.y[m - 1 - j];
    }
    first /= static_cast<double>(edge);
    last /= static_cast<double>(edge);
    if (background == TBackground::Linear) {
      c.backgroundAtLo = first;
      c.backgroundAtHi = last;
    } else {
      c.backgroundAtLo = c.backgroundAtHi = std::min(first, last);
    }
    for (std::size_t j = 0; j < m; ++j)
      c.y[j] -= c.backgroundAtLo + (c.backgroundAtHi - c.backgroundAtLo) * static_cast<double>(j) / (m - 1);
  }
  return c;
}

namespace {

// The noise of the measured points (NoiseModel.h) at each point of the even curve, linearly
// interpolated between the temperatures that bracket it.
std::vector<double> EvenCurveNoise(const TEvenCurve& c, std::span<const double> T, std::span<const double> I,
                                   const TFitOptions& options) {
  const std::vector<double> sigma = PointNoise(T, I, options.weights, options.sigma);
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  std::vector<double> out(c.y.size());
  std::size_t k = 0;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double t = c.lo + c.h * static_cast<double>(j);
    while (k + 2 < order.size() && T[order[k + 1]] < t) ++k;
    const double t0 = T[order[k]], t1 = T[order[k + 1]];
    const double f = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0.5;
    out[j] = sigma[order[k]] + f * (sigma[order[k + 1]] - sigma[order[k]]);
  }
  return out;
}

// The number of different temperatures of T.
std::size_t DistinctTemperatures(std::span<const double> T) {
  std::vector<double> sorted(T.begin(), T.end());
  std::sort(sorted.begin(), sorted.end());
  return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// The smoothed curve and its second derivative at the window of the highest peak (a sixth of its
// width at half height) and at narrower ones, down to 2 points either side: a wide window keeps
// noise out, a narrow one resolves the shoulders of crowded peaks. The window whose second
// derivative shows the most minima that stand out of its own noise wins; the widest among equals.
// Nothing when the curve has no positive maximum. points: the measured curve's different
// temperatures; noise: its noise on the even grid.
std::optional<TScale> BestScale(const TEvenCurve& c, std::size_t points, const std::vector<double>& noise) {
  const std::size_t n = c.y.size();
  const std::size_t top = std::max_element(c.y.begin(), c.y.end()) - c.y.begin();
  const double ymax = c.y[top];
  if (!(ymax > 0)) return std::nullopt;
  std::size_t l = top, r = top;
  while (l > 0 && c.y[l] > ymax / 2) --l;
  while (r + 1 < n && c.y[r] > ymax / 2) ++r;
  // A curve of few points is made even by straight lines between them, whose kinks a window
  // narrower than two of its steps would take for peaks: no window is narrower than that.
  const std::size_t perStep = points > 1 ? (n - 1 + points - 2) / (points - 1) : 1;
  const std::size_t narrowest = std::clamp<std::size_t>(2 * perStep, 2, n / 4);
  const std::size_t half =
      std::clamp<std::size_t>((r - l) / 6, narrowest, std::max<std::size_t>(narrowest, n / 10));
  TScale scale = AnalyseScale(c, half, noise);
  for (std::size_t narrower = half * 3 / 4; narrower >= narrowest && narrower < half; narrower = narrower * 3 / 4) {
    TScale candidate = AnalyseScale(c, narrower, noise);
    if (candidate.strong.size() > scale.strong.size()) scale = std::move(candidate);
    if (narrower == narrowest) break;
  }
  return scale;
}

// The grid indices of the starting peaks, ascending: those asked for at options.peakAt, or the
// deepest minima of the second derivative, strong ones first, then weak ones, then the rest of the
// number asked for spread evenly over the range.
std::vector<std::size_t> ChosenPeaks(const TEvenCurve& c, const TScale& scale, std::size_t points,
                                     const TFitOptions& options) {
  const std::size_t n = c.y.size();
  std::vector<std::size_t> chosen;
  if (!options.peakAt.empty()) {
    for (const double t : options.peakAt) {
      const double at = std::clamp((t - c.lo) / c.h, 0.0, static_cast<double>(n - 1));
      chosen.push_back(static_cast<std::size_t>(std::lround(at)));
    }
  } else {
    // Found, never more peaks than the points can determine.
    const std::size_t fixed = BackgroundParameterCount(options.background) + 1;
    const std::size_t determinable = points > fixed ? (points - fixed) / PeakParameterCount(options.kinetics) : 0;
    // At least one: the peak count adds what the noise hides.
    const std::size_t wanted = options.peakCount.value_or(
        std::min({std::max<std::size_t>(1, scale.strong.size()), kMaxFitPeaks, std::max<std::size_t>(1, determinable)}));
    for (const TCandidate& cand : scale.strong)
      if (chosen.size() < wanted) chosen.push_back(cand.j);
    for (const TCandidate& cand : scale.weak)
      if (chosen.size() < wanted) chosen.push_back(cand.j);
    const std::size_t rest = wanted - chosen.size();
    for (std::size_t k = 0; k < rest; ++k) chosen.push_back((2 * k + 1) * (n - 1) / (2 * rest));
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// E of a peak of height im at tm from the curvature of a first-order peak at its maximum:
// I''/I = -(E/kTm²)² (1 + 2kTm/E); 1 eV where the curve does not bend down there.
double CurvatureE(double d2, double im, double tm) {
  double e = 1;
  const double ratio = -d2 / im;
  if (ratio > 0) {
    for (int it = 0; it < 4; ++it) e = tm * tm / kEvOverK * std::sqrt(ratio / (1 + 2 * tm / (e * kEvOverK)));
  }
  return e;
}

// Chen's E of a peak of height im at grid index j and temperature tm, whose half-maximum points
// lie after leftLimit and before rightLimit (its neighbours' positions); nothing where they do not.
std::optional<double> ChenE(const TEvenCurve& c, const std::vector<double>& smooth, std::size_t j, double im,
                            double tm, std::size_t leftLimit, std::size_t rightLimit) {
  std::size_t a = j, b = j;
  while (a > leftLimit && smooth[a] > im / 2) --a;
  while (b < rightLimit && smooth[b] > im / 2) ++b;
  if (!(smooth[a] <= im / 2 && smooth[b] <= im / 2 && a < j && b > j)) return std::nullopt;
  const auto crossing = [&](std::size_t outer, std::size_t inner) {
    const double f = (im / 2 - smooth[outer]) / (smooth[inner] - smooth[outer]);
    return c.lo + c.h * (static_cast<double>(outer) + f * (static_cast<double>(inner) - static_cast<double>(outer)));
  };
  const double t1 = crossing(a, a + 1), t2 = crossing(b, b - 1);
  if (!(t1 < tm && tm < t2)) return std::nullopt;
  const double chen = PeakShape(tm, t1, t2).Eomega;
  if (std::isfinite(chen) && chen > 0) return chen;
  return std::nullopt;
}

// The starting peak k of chosen: Tm at the second derivative's minimum between grid points
// (a parabola through three), Im the smoothed curve there, E by Chen's width formula where the
// peak's half-maximum points are its own, otherwise from the curvature.
TGlowPeak StartingPeak(const TEvenCurve& c, const TScale& scale, const std::vector<std::size_t>& chosen,
                       std::size_t k, double shape) {
  const std::size_t n = c.y.size();
  const std::vector<double>& d2 = scale.d2;
  const std::size_t j = chosen[k];
  double tm = c.lo + c.h * static_cast<double>(j);
  if (j > scale.half && j + scale.half + 1 < n) {
    const double a = d2[j - 1], b = d2[j], cc = d2[j + 1];
    const double den = a - 2 * b + cc;
    if (den > 0) tm += c.h * std::clamp(0.5 * (a - cc) / den, -0.5, 0.5);
  }
  const double im = std::max(scale.smooth[j], 1e-3 * scale.smoothMax);
  double e = CurvatureE(d2[j], im, tm);
  const std::size_t leftLimit = k > 0 ? chosen[k - 1] : 0;
  const std::size_t rightLimit = k + 1 < chosen.size() ? chosen[k + 1] : n - 1;
  if (const std::optional<double> chen = ChenE(c, scale.smooth, j, im, tm, leftLimit, rightLimit)) e = *chen;
  // Glow peaks have E/(k Tm) between about 15 and 60; outside that (a position asked for where
  // the curve does not bend down) the middle of that range.
  const double xm = e * kEvOverK / tm;
  if (!std::isfinite(e) || !(xm >= 15 && xm <= 60)) e = 30 * tm / kEvOverK;
  return {im, std::clamp(e, kMinStartE, kMaxStartE), tm, shape};
}

}  // namespace

std::vector<TGlowPeak> FindStartingPeaks(std::span<const double> T, std::span<const double> I,
                                         const TFitOptions& options) {
  const TEvenCurve c = MakeEvenCurve(T, I, options.background);
  if (c.y.size() < 8) return {};
  const std::size_t points = DistinctTemperatures(T);
  const std::optional<TScale> scale = BestScale(c, points, EvenCurveNoise(c, T, I, options));
  if (!scale) return {};
  const std::vector<std::size_t> chosen = ChosenPeaks(c, *scale, points, options);
  std::vector<TGlowPeak> peaks;
  for (std::size_t k = 0; k < chosen.size(); ++k) peaks.push_back(StartingPeak(c, *scale, chosen, k, KineticsInfo(options.kinetics).shapeStart));
  return peaks;
}

}  // namespace tsc
