#include "analysis/Bucci.h"

#include <algorithm>
#include <cmath>

#include "calc/LineFit.h"

namespace tsc {
namespace {

std::size_t PeakIndex(std::span<const TCurvePoint> p, std::optional<double> near) {
  const std::vector<std::size_t> maxima = ProminentMaxima(p);
  if (!near || maxima.empty()) return LargestPoint(p);
  return *std::min_element(maxima.begin(), maxima.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(p[a].T - *near) < std::abs(p[b].T - *near);
  });
}

// The points of the range (indices first..last) by the window or around the peak's top.
std::pair<std::size_t, std::size_t> Range(std::span<const TCurvePoint> p, std::size_t top, const TBucciOptions& o) {
  if (o.windowLow && o.windowHigh) {
    std::size_t first = 0;
    while (first < p.size() && p[first].T < *o.windowLow) ++first;
    std::size_t last = first;
    while (last + 1 < p.size() && p[last + 1].T <= *o.windowHigh) ++last;
    return {first, last};
  }
  const double threshold = kBucciFraction * p[top].I;
  std::size_t first = top, last = top;
  while (first > 0 && p[first - 1].I >= threshold) --first;
  while (last + 1 < p.size() && p[last + 1].I >= threshold) ++last;
  return {first, last};
}

void CheckStraight(TBucciResult& r) {
  const std::size_t half = r.x.size() / 2;
  if (half < 3) return;
  const std::span<const double> x(r.x), y(r.y);
  const auto a = FitLine(x.first(half), y.first(half));
  const auto b = FitLine(x.subspan(half), y.subspan(half));
  if (!a || !b) return;
  const double difference = std::abs(a->slope - b->slope);
  const double sigma = std::hypot(a->slopeStandardError, b->slopeStandardError);
  if (difference > 3 * sigma && difference > kBucciStraightTolerance * std::abs(r.E)) {
    r.notices.push_back({"bucci_not_straight",
                         "The plot is not straight: its lower half gives E = " + Readable(a->slope) +
                             " eV, its upper half " + Readable(b->slope) +
                             " eV (other kinetics than first order, or overlapping peaks)."});
  }
}

void CheckNeighbours(std::span<const TCurvePoint> p, std::size_t top, std::size_t first, TBucciResult& r) {
  for (const std::size_t m : ProminentMaxima(p)) {
    if (m != top && p[m].T >= p[first].T && p[m].T <= r.endT) {
      r.notices.push_back({"bucci_range_into_next_peak",
                           "Another peak at " + Readable(p[m].T) + " K lies between the range's start and T* = " +
                               Readable(r.endT) + " K: its charge counts in every τ, so E and τ0 are off."});
      return;
    }
  }
}

}  // namespace

TBucciResult BucciPlot(std::span<const TCurvePoint> points, const TBucciOptions& o) {
  CheckCurve(points, 5);
  if (!(o.beta > 0 && std::isfinite(o.beta))) throw EAnalysisError("the heating rate must be a positive number of K/s");
  TBucciResult r;
  std::vector<TCurvePoint> p = SubtractBackground(points, o.background, r.notices);
  if (o.endT) {
    while (p.size() > 1 && p.back().T > *o.endT) p.pop_back();
  }
  const std::size_t top = PeakIndex(p, o.peakNear);
  if (!(p[top].I > 0)) throw EAnalysisError("the curve has no positive maximum");
  r.endT = p.back().T;
  const std::vector<double> remaining = RemainingIntegrals(p);
  const auto [first, last] = Range(p, top, o);
  for (std::size_t i = first; i <= last && i < p.size(); ++i) {
    if (!(p[i].I > 0 && remaining[i] > 0)) continue;
    r.x.push_back(1 / (kCodataBoltzmannEv * p[i].T));
    r.y.push_back(std::log(remaining[i] / (o.beta * p[i].I)));
    r.highT = p[i].T;
    if (r.x.size() == 1) r.lowT = p[i].T;
  }
  const std::optional<TLineFit> line = r.x.size() >= kBucciMinPoints ? FitLine(r.x, r.y) : std::nullopt;
  if (!line) throw EAnalysisError("the Bucci range holds too few points of positive current and area");
  r.E = line->slope;
  r.EStandardError = line->slopeStandardError;
  r.lnTau0 = line->intercept;
  r.lnTau0StandardError = line->interceptStandardError;
  r.covariance = line->covariance;
  r.tau0 = std::exp(r.lnTau0);
  r.s = std::exp(-r.lnTau0);
  r.rmsResidual = line->rmsResidual;
  CheckStraight(r);
  CheckNeighbours(p, top, first, r);
  if (p.back().I > kBucciEndFraction * p[top].I) {
    r.notices.push_back({"bucci_end_before_tail", "At T* = " + Readable(r.endT) + " K the current is still " +
                                                      Readable(100 * p.back().I / p[top].I) +
                                                      " % of the maximum: the area beyond is missing from every τ."});
  }
  return r;
}

}  // namespace tsc
