#include "fit/PeakCount.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "calc/PhysicalConstants.h"
#include "fit/GoodnessOfFit.h"

namespace tsc {

std::optional<TGlowPeak> ResidualPeak(const TParameterMap& map, const TNaturalParameters& n,
                                      std::span<const double> T, std::span<const double> I) {
  if (n.model.peaks.empty() || T.empty()) return std::nullopt;
  std::vector<double> fit(T.size());
  EvaluateMapped(map, n, T, fit, nullptr);
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  std::vector<double> r(T.size());
  double ss = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    r[i] = I[order[i]] - fit[order[i]];
    ss += r[i] * r[i];
  }
  const double sigma = std::sqrt(ss / static_cast<double>(T.size()));
  double widthOverT = 0, sumE = 0, sumTm = 0;
  for (const TGlowPeak& p : n.model.peaks) {
    widthOverT += 2.5 * kBoltzmann * p.Tm / (p.E * kElementaryCharge);
    sumE += p.E;
    sumTm += p.Tm;
  }
  widthOverT /= static_cast<double>(n.model.peaks.size());
  const double ePerKelvin = sumE / sumTm;  // eV/K
  double bestValue = 0, bestT = 0, bestZ = 0;
  std::size_t lo = 0, hi = 0;
  double sum = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double t = T[order[i]];
    const double half = 0.125 * widthOverT * t;
    while (hi < order.size() && T[order[hi]] <= t + half) sum += r[hi++];
    while (T[order[lo]] < t - half) sum -= r[lo++];
    const double count = static_cast<double>(hi - lo);
    const double mean = sum / count;
    const double z = mean / (sigma / std::sqrt(count));
    if (count >= 3 && z > bestZ) {
      bestZ = z;
      bestValue = mean;
      bestT = t;
    }
  }
  // Below a thousandth of the curve's maximum a residual is the model's rounding, not a peak.
  if (!(bestZ > 4) || !(bestValue > 1e-3 * map.scale) || !(bestT > map.lo && bestT < map.hi)) return std::nullopt;
  return TGlowPeak{bestValue, ePerKelvin * bestT, bestT, 1.5};
}

bool AddPeaksWhileBicFalls(TParameterMap& map, TSearch& search, std::span<const double> T,
                           std::span<const double> I, const TFitOptions& options) {
  while (map.peaks < kMaxFitPeaks) {
    const TNaturalParameters current = Decode(map, search.win.z);
    const std::optional<TGlowPeak> extra = ResidualPeak(map, current, T, I);
    if (!extra) break;
    TParameterMap more = map;
    ++more.peaks;
    if (T.size() <= more.size()) break;
    std::vector<TGlowPeak> peaks = current.model.peaks;
    peaks.push_back(*extra);
    TFitOptions trialOptions = options;
    trialOptions.starts = std::max<std::size_t>(1, options.starts / 3);
    TSearch trial = MultiStart(more, T, I, peaks, MappedBackground(map, current), trialOptions);
    if (trial.cancelled) return false;
    const bool better = trial.found && Bic(T.size(), trial.win.cost, more.size()) <
                                           Bic(T.size(), search.win.cost, map.size()) - kBicMargin;
    if (!better) {
      search.evaluations += trial.evaluations;
      search.jacobianEvaluations += trial.jacobianEvaluations;
      break;
    }
    trial.evaluations += search.evaluations;
    trial.jacobianEvaluations += search.jacobianEvaluations;
    map = more;
    search = std::move(trial);
  }
  return true;
}

}  // namespace tsc
