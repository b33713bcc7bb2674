#include "fit/PeakCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "calc/PhysicalConstants.h"
#include "fit/GoodnessOfFit.h"
#include "fit/NoiseModel.h"

namespace tsc {

namespace {

// E of the residual's hump at best (in ascending T; mean the smoothed residual) from its width at
// half height, 2.5 k Tm² / E for a first-order peak; where the hump has no half-height points of
// its own or the width gives E/(k Tm) outside 15 to 60, the fitted peaks' mean E/Tm times Tm.
double ResidualPeakE(std::span<const double> T, const std::vector<std::size_t>& order, const std::vector<double>& mean,
                     std::size_t best, const std::vector<TGlowPeak>& fitted) {
  double sumE = 0, sumTm = 0;
  for (const TGlowPeak& p : fitted) {
    sumE += p.E;
    sumTm += p.Tm;
  }
  const double tm = T[order[best]], fallback = sumE / sumTm * tm;
  std::size_t a = best, b = best;
  while (a > 0 && mean[a] > mean[best] / 2) --a;
  while (b + 1 < mean.size() && mean[b] > mean[best] / 2) ++b;
  if (!(mean[a] <= mean[best] / 2 && mean[b] <= mean[best] / 2)) return fallback;
  const double width = T[order[b]] - T[order[a]];
  const double e = 2.5 * kBoltzmann * tm * tm / (width * kElementaryCharge);
  const double x = e * kElementaryCharge / (kBoltzmann * tm);
  return x >= 15 && x <= 60 ? e : fallback;
}

}  // namespace

std::optional<TGlowPeak> ResidualPeak(const TParameterMap& map, const TNaturalParameters& n,
                                      std::span<const double> T, std::span<const double> I,
                                      std::span<const double> sigma) {
  if (n.model.peaks.empty() || T.empty()) return std::nullopt;
  std::vector<double> fit(T.size());
  EvaluateMapped(map, n, T, fit, nullptr);
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  std::vector<double> r(T.size()), var(T.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    r[i] = I[order[i]] - fit[order[i]];
    var[i] = sigma[order[i]] * sigma[order[i]];
  }
  double widthOverT = 0;
  for (const TGlowPeak& p : n.model.peaks) widthOverT += 2.5 * kBoltzmann * p.Tm / (p.E * kElementaryCharge);
  widthOverT /= static_cast<double>(n.model.peaks.size());
  std::vector<double> mean(order.size(), 0.0);
  double bestZ = 0;
  std::size_t best = 0;
  std::size_t lo = 0, hi = 0;
  double sum = 0, sumVar = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double t = T[order[i]];
    const double half = 0.125 * widthOverT * t;
    for (; hi < order.size() && T[order[hi]] <= t + half; ++hi) {
      sum += r[hi];
      sumVar += var[hi];
    }
    for (; T[order[lo]] < t - half; ++lo) {
      sum -= r[lo];
      sumVar -= var[lo];
    }
    const double count = static_cast<double>(hi - lo);
    mean[i] = sum / count;
    const double z = sum / std::sqrt(std::max(sumVar, 0.0));
    if (count >= 3 && z > bestZ) {
      bestZ = z;
      best = i;
    }
  }
  const double bestValue = mean[best], bestT = T[order[best]];
  // Below a thousandth of the curve's maximum a residual is the model's rounding, not a peak.
  if (!(bestZ > 4) || !(bestValue > kRoundingFraction * map.scale) || !(bestT > map.lo && bestT < map.hi)) return std::nullopt;
  return TGlowPeak{bestValue, ResidualPeakE(T, order, mean, best, n.model.peaks), bestT,
                   KineticsInfo(map.kinetics).shapeStart};
}

double CountCriterion(const TParameterMap& map, const TSearch& search, std::span<const double> T,
                      std::span<const double> I, std::span<const double> sigma) {
  if (!search.found) return std::numeric_limits<double>::infinity();
  std::vector<double> fit(T.size()), residual(T.size());
  EvaluateMapped(map, Decode(map, search.win.z), T, fit, nullptr);
  for (std::size_t i = 0; i < T.size(); ++i) residual[i] = I[i] - fit[i];
  const double chi2 = WeightedSumOfSquares(residual, sigma);
  if (!std::isfinite(chi2)) return std::numeric_limits<double>::infinity();
  // A perfect fit (noise-free data to rounding) stays comparable: χ² is never taken below 1e-300.
  return Bic(T.size(), std::max(chi2, 1e-300), map.size());
}

namespace {

enum class TChangeKind { Add, Split, Remove };

// A trial count: its map and where its search starts.
struct TChange {
  TChangeKind kind;
  TParameterMap map;
  std::vector<TGlowPeak> peaks;
};

bool Constrained(const TParameterMap& map, std::size_t k) {
  if (k >= map.constraints.size()) return false;
  const TPeakConstraints& c = map.constraints[k];
  return c.any();
}

// A peak's width at half its height (K), roughly, for first-order kinetics: 2.5 k Tm² / E.
double Width(const TGlowPeak& p) { return 2.5 * kBoltzmann * p.Tm * p.Tm / (p.E * kElementaryCharge); }

// What the optimum so far says about the changes worth a trial: a peak where the residual is
// largest, whether the residuals show structure (too few runs of one sign), and the peaks whose
// removal costs least (the rise of χ² were each taken away with nothing refitted), cheapest first.
struct TRoundFacts {
  std::optional<TGlowPeak> residualPeak;
  bool structured = false;
  std::vector<std::size_t> cheapest;
};

TRoundFacts Facts(const TParameterMap& map, const TNaturalParameters& n, std::span<const double> T,
                  std::span<const double> I, std::span<const double> sigma) {
  TRoundFacts facts;
  facts.residualPeak = ResidualPeak(map, n, T, I, sigma);
  std::vector<double> fit(T.size()), residual(T.size());
  EvaluateMapped(map, n, T, fit, nullptr);
  for (std::size_t i = 0; i < T.size(); ++i) residual[i] = I[i] - fit[i];
  const TRunsTest runs = RunsOfResiduals(T, residual);
  facts.structured = runs.usable && runs.z < -kStructureZ;
  // A peak is worth a removal trial where taking it away raises the criterion little even before
  // the rest is refitted, or where it overlaps another peak by more than half a width (the other
  // may take its place).
  const std::vector<TGlowPeak>& peaks = n.model.peaks;
  const double chi2 = std::max(WeightedSumOfSquares(residual, sigma), 1e-300);
  const double points = static_cast<double>(T.size());
  std::vector<std::pair<double, std::size_t>> rise;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    std::vector<double> without = residual;
    AddPeakCurve(map.kinetics, peaks[k], T, without);
    const double criterionRise = points * std::log(WeightedSumOfSquares(without, sigma) / chi2) -
                                 static_cast<double>(map.perPeak()) * std::log(points);
    bool overlaps = false;
    for (std::size_t j = 0; j < peaks.size(); ++j)
      overlaps |= j != k && std::fabs(peaks[j].Tm - peaks[k].Tm) < 0.5 * std::max(Width(peaks[j]), Width(peaks[k]));
    if (criterionRise < kHopelessRemoval || overlaps) rise.push_back({criterionRise, k});
  }
  std::stable_sort(rise.begin(), rise.end());
  for (std::size_t k = 0; k < std::min(rise.size(), kRemovalTrials); ++k) facts.cheapest.push_back(rise[k].second);
  return facts;
}

// The changes worth a trial from peaks (fitted on map), in a fixed order: one more peak where the
// residual is largest; where the residuals show structure, the broadest peak split in two narrower
// ones either side of it; the cheapest peaks to remove (not constrained) removed. roomFull: more
// peaks would not fit the limits.
std::vector<TChange> Changes(const TParameterMap& map, const std::vector<TGlowPeak>& peaks, const TRoundFacts& facts,
                             std::size_t points, bool& roomFull) {
  std::vector<TChange> out;
  TParameterMap more = map;
  ++more.peaks;
  roomFull = more.peaks > kMaxFitPeaks || points <= more.size();
  if (!roomFull && facts.residualPeak) {
    out.push_back({TChangeKind::Add, more, peaks});
    out.back().peaks.push_back(*facts.residualPeak);
  }
  if (!roomFull && facts.structured && !peaks.empty()) {
    const auto broadest = std::max_element(peaks.begin(), peaks.end(),
                                           [](const TGlowPeak& a, const TGlowPeak& b) { return Width(a) < Width(b); });
    const std::size_t k = static_cast<std::size_t>(broadest - peaks.begin());
    if (!Constrained(map, k)) {
      TChange split{TChangeKind::Split, more, peaks};
      const TGlowPeak p = peaks[k];
      const double shift = 0.3 * Width(p);
      split.peaks[k] = {0.7 * p.Im, 1.4 * p.E, std::max(map.lo, p.Tm - shift), p.b};
      split.peaks.push_back({0.7 * p.Im, 1.4 * p.E, std::min(map.hi, p.Tm + shift), p.b});
      out.push_back(std::move(split));
    }
  }
  for (std::size_t k : facts.cheapest) {
    if (peaks.size() < 2 || Constrained(map, k)) continue;
    TChange remove{TChangeKind::Remove, map, peaks};
    --remove.map.peaks;
    remove.peaks.erase(remove.peaks.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < remove.map.constraints.size())
      remove.map.constraints.erase(remove.map.constraints.begin() + static_cast<std::ptrdiff_t>(k));
    out.push_back(std::move(remove));
  }
  return out;
}

// Whether a peak of the search's optimum is below a thousandth of the curve's maximum: such a
// peak fits the model's rounding (or a curve's last digits), not a peak of the measurement.
bool HasRoundingPeak(const TParameterMap& map, const TSearch& search) {
  for (const TGlowPeak& p : Decode(map, search.win.z).model.peaks)
    if (!(p.Im > kRoundingFraction * map.scale)) return true;
  return false;
}

std::string PeaksText(std::size_t n) { return std::to_string(n) + (n == 1 ? " peak" : " peaks"); }

}  // namespace

namespace {

// The best of one round of trials from current: the change whose gain is largest, if any gains
// (a finite fit, usable or not: a count on the way may be degenerate where the next is not).
// progress(f) with f from 0 to 1 over the round's trials.
std::optional<TCountStep> BestChange(const TCountStep& current, const std::vector<TChange>& trials,
                                     const std::array<double, 3>& background, std::span<const double> T,
                                     std::span<const double> I, std::span<const double> sigma,
                                     TFitOptions trialOptions, const TUsable& usable,
                                     const std::function<void(double)>& progress, TPeakCount& out) {
  std::optional<TCountStep> best;
  double bestGain = 0;
  for (std::size_t t = 0; t < trials.size(); ++t) {
    const TChange& change = trials[t];
    if (progress) {
      trialOptions.progress = [&](std::size_t done, std::size_t total) {
        progress((static_cast<double>(t) + static_cast<double>(done) / static_cast<double>(total)) /
                 static_cast<double>(trials.size()));
      };
    }
    TSearch trial = MultiStart(change.map, T, I, change.peaks, background, trialOptions, usable);
    out.evaluations += trial.evaluations;
    out.jacobianEvaluations += trial.jacobianEvaluations;
    if (trial.cancelled) {
      out.cancelled = true;
      return std::nullopt;
    }
    const double criterion = CountCriterion(change.map, trial, T, I, sigma);
    if (!std::isfinite(criterion) || (change.kind != TChangeKind::Remove && HasRoundingPeak(change.map, trial)))
      continue;
    const double fall = current.criterion - criterion;
    const double gain = !std::isfinite(current.criterion)          ? 1e300 - criterion
                        : change.kind == TChangeKind::Remove ? fall + kBicMargin
                                                             : fall - kBicMargin;
    if (gain > bestGain) {
      bestGain = gain;
      best = TCountStep{change.map, std::move(trial), criterion};
    }
  }
  return best;
}

TNotice StopNotice(const TPeakCount& out, std::size_t changes, bool roomFull) {
  const std::size_t count = out.accepted.empty() ? 0 : out.accepted.back().map.peaks;
  const std::string at = "The count stopped at " + PeaksText(count);
  if (out.accepted.empty()) return {"no_usable_count", "No number of peaks gave a usable fit."};
  if (changes == kMaxCountChanges)
    return {"most_changes", at + " after " + std::to_string(kMaxCountChanges) + " changes, the most it makes."};
  if (roomFull)
    return {"most_peaks", at + ": no peak removed lowers the information criterion (BIC), and the fit takes no "
                               "more peaks or the points determine no more."};
  return {"no_better_count", at + ": no peak added, split or removed changes the information criterion (BIC, on "
                                  "residuals weighted by the curve's noise) by more than " +
                                  std::to_string(static_cast<int>(kBicMargin)) + "."};
}

}  // namespace

TPeakCount SearchPeakCount(const TParameterMap& map, TSearch first, const std::vector<TGlowPeak>& start,
                           const std::array<double, 3>& background, std::span<const double> T,
                           std::span<const double> I, std::span<const double> sigma, const TFitOptions& options,
                           const TUsable& usable, const TCountProgress& progress) {
  TPeakCount out;
  TCountStep current{map, std::move(first), 0};
  current.criterion = CountCriterion(map, current.search, T, I, sigma);
  if (current.search.found && current.search.usable) out.accepted.push_back(current);
  TFitOptions trialOptions = options;
  trialOptions.starts = std::max<std::size_t>(1, options.starts / kTrialStartsDivisor);
  bool roomFull = false;
  std::size_t changes = 0;
  for (; changes < kMaxCountChanges; ++changes) {
    const bool fitted = current.search.found;
    const TNaturalParameters n = fitted ? Decode(current.map, current.search.win.z) : TNaturalParameters{};
    const std::vector<TGlowPeak> peaks = fitted ? n.model.peaks : start;
    const std::array<double, 3> bg = fitted ? MappedBackground(current.map, n) : background;
    TRoundFacts facts;
    if (fitted) {
      facts = Facts(current.map, n, T, I, sigma);
    } else {
      for (std::size_t k = 0; k < std::min(start.size(), kRemovalTrials); ++k) facts.cheapest.push_back(start.size() - 1 - k);
    }
    const std::vector<TChange> trials = Changes(current.map, peaks, facts, T.size(), roomFull);
    // Each round takes half of what is left of the bar: true for any number of rounds.
    const double from = 1 - std::ldexp(1.0, -static_cast<int>(changes));
    const double span = std::ldexp(1.0, -static_cast<int>(changes) - 1);
    const auto roundProgress = [&](double f) {
      if (progress) progress(from + span * f);
    };
    std::optional<TCountStep> next =
        BestChange(current, trials, bg, T, I, sigma, trialOptions, usable, roundProgress, out);
    if (out.cancelled) return out;
    if (!next) break;
    current = std::move(*next);
    if (current.search.usable) out.accepted.push_back(current);
  }
  if (progress) progress(1);
  out.stop = StopNotice(out, changes, roomFull);
  return out;
}

}  // namespace tsc
