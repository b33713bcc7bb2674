#include "analysis/InitialRise.h"

#include <algorithm>
#include <cmath>

#include "calc/LineFit.h"
#include "fit/GlowModel.h"

namespace tsc {
namespace {

double NoiseFloor(std::span<const TCurvePoint> p) {
  const std::size_t n = std::max<std::size_t>(5, p.size() / 10);
  std::vector<double> steps;
  for (std::size_t i = 1; i < std::min(n, p.size()); ++i) steps.push_back(std::abs(p[i].I - p[i - 1].I));
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  return 3 * 1.4826 * steps[steps.size() / 2] / std::sqrt(2.0);
}

std::size_t AnalysedPeak(std::span<const TCurvePoint> p, const TInitialRiseOptions& o) {
  if (!o.peakNear) return LargestPoint(p);
  const std::vector<std::size_t> maxima = ProminentMaxima(p);
  if (maxima.empty()) return LargestPoint(p);
  return *std::min_element(maxima.begin(), maxima.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(p[a].T - *o.peakNear) < std::abs(p[b].T - *o.peakNear);
  });
}

// The default range's points: down the rising edge from `fraction` of the maximum.
std::vector<TCurvePoint> DefaultRange(std::span<const TCurvePoint> p, std::size_t top, double Im,
                                      const TInitialRiseOptions& o, TNotices& notices) {
  std::size_t high = top;
  while (high > 0 && p[high].I > o.fraction * Im) --high;
  const double noise = NoiseFloor(p);
  const double floor = std::max(noise, o.fraction * Im * std::pow(10.0, -o.decades));
  std::vector<TCurvePoint> used;
  for (std::size_t i = high + 1; i-- > 0;) {
    if (p[i].I <= floor) break;
    if (p[i].I > o.fraction * Im + noise) {
      notices.push_back({"initial_rise_other_peak",
                         "Below " + Readable(p[i + 1].T) + " K the current rises again (another peak or a "
                         "background): the range stops there."});
      break;
    }
    used.push_back(p[i]);
  }
  std::reverse(used.begin(), used.end());
  const double from = used.empty() ? p[high].T : used.front().T;
  for (const std::size_t m : ProminentMaxima(p)) {
    if (m != top && p[m].T >= from && p[m].T < p[top].T) {
      notices.push_back({"initial_rise_other_peak", "Another peak at " + Readable(p[m].T) +
                                                        " K lies on the rising edge: the range is not that of the "
                                                        "peak at " + Readable(p[top].T) + " K alone."});
      break;
    }
  }
  return used;
}

std::vector<TCurvePoint> WindowRange(std::span<const TCurvePoint> p, const TCurvePoint& peak,
                                     const TInitialRiseOptions& o, TNotices& notices) {
  std::vector<TCurvePoint> used;
  for (const TCurvePoint& q : p) {
    if (q.T >= *o.windowLow && q.T <= *o.windowHigh && q.I > 0) used.push_back(q);
  }
  if (!used.empty() && used.back().T > peak.T) {
    notices.push_back({"initial_rise_past_maximum", "The window reaches beyond the peak's maximum at " +
                                                        Readable(peak.T) + " K: that is not a rising edge."});
  }
  return used;
}

}  // namespace

double InitialRiseModelBias(double E, double Tm, std::span<const double> T) {
  const TGlowPeak peak{1, E, Tm};
  auto lnI = [&](double t) { return std::log(PeakIntensity(TKinetics::FirstOrder, peak, t)); };
  std::vector<double> x, y;
  for (const double t : T) {
    x.push_back(1 / (kCodataBoltzmannEv * t));
    y.push_back(lnI(t));
  }
  const std::optional<TLineFit> line = FitLine(x, y);
  // The model's own E in these units: the slope far down the tail (30 and 31 e-folds of the
  // Boltzmann factor below the top), where the release is below e^-30 and bends nothing.
  const double xa = 1 / (kCodataBoltzmannEv * Tm) + 30 / E, xb = xa + 1 / E;
  const double trueE = -(lnI(1 / (kCodataBoltzmannEv * xb)) - lnI(1 / (kCodataBoltzmannEv * xa))) / (xb - xa);
  if (!line || !(trueE > 0)) return std::nan("");
  return -line->slope / trueE - 1;
}

TInitialRiseResult InitialRise(std::span<const TCurvePoint> points, const TInitialRiseOptions& o) {
  CheckCurve(points, 5);
  TInitialRiseResult r;
  const std::vector<TCurvePoint> p = SubtractBackground(points, o.background, r.notices);
  const std::size_t top = AnalysedPeak(p, o);
  if (!(p[top].I > 0)) throw EAnalysisError("the curve has no positive maximum");
  r.peak = RefinePeakTop(p, top).value_or(p[top]);
  const double Im = std::max(r.peak.I, p[top].I);
  const bool window = o.windowLow && o.windowHigh;
  r.used = window ? WindowRange(p, r.peak, o, r.notices) : DefaultRange(p, top, Im, o, r.notices);
  if (r.used.size() < kInitialRiseMinPoints) {
    throw EAnalysisError("the initial-rise range holds " + std::to_string(r.used.size()) +
                         " points of positive current; it needs at least " + std::to_string(kInitialRiseMinPoints));
  }
  std::vector<double> x, y, T;
  for (const TCurvePoint& q : r.used) {
    x.push_back(1 / (kCodataBoltzmannEv * q.T));
    y.push_back(std::log(q.I));
    T.push_back(q.T);
  }
  const std::optional<TLineFit> line = FitLine(x, y);
  if (!line) throw EAnalysisError("the initial-rise range has no straight line");
  r.E = -line->slope;
  r.EStandardError = line->slopeStandardError;
  r.lnPrefactor = line->intercept;
  const auto [lo, hi] = std::minmax_element(r.used.begin(), r.used.end(), [](auto& a, auto& b) { return a.I < b.I; });
  r.topFraction = hi->I / Im;
  r.bottomFraction = lo->I / Im;
  // The bias for the peak's true E, which the biased E approaches in a few steps.
  r.modelBias = std::nan("");
  for (int step = 0; step < 4 && r.E > 0; ++step) {
    r.modelBias = InitialRiseModelBias(r.E / (1 + (std::isnan(r.modelBias) ? 0.0 : r.modelBias)), r.peak.T, T);
  }
  if (window && r.topFraction > o.fraction * (1 + 1e-9)) {
    r.notices.push_back({"initial_rise_above_fraction",
                         "The range reaches " + Readable(100 * r.topFraction) + " % of the maximum, above " +
                             Readable(100 * o.fraction) + " %: on a first-order peak E comes out " +
                             Readable(100 * r.modelBias) + " % off."});
  }
  return r;
}

}  // namespace tsc
