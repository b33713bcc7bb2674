#include "fit/MultiStart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "calc/PhysicalConstants.h"
#include "calc/Threads.h"
#include "fit/LeastSquares.h"
#include "fit/Weights.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Function evaluations that each start may take, and per parameter (plus one) that the best start
// then takes to converge: the starts only have to show which basin is deepest.
constexpr std::size_t kStartEvaluations = 30, kFinalEvaluationsPerParameter = 100;

// The starts run in rounds of this many; after a round, when this many of its starts and those
// before agree on the lowest sum of squares (within kAgreement relative), the rest are not run:
// they would land in the same basin. Rounds and the rule depend on the start numbers alone, so
// the result does not depend on the number of threads.
constexpr std::size_t kStartRound = 4, kAgreeingStarts = 3;
constexpr double kAgreement = 1e-6;

// Above this many points the starts search an even thinning of the curve (every k-th point in the
// given order, k the smallest that leaves at most this many); the winner is polished on all points.
// A start only has to show its basin, and its cost grows with the points.
constexpr std::size_t kSearchPoints = 20000;

// The least-squares problem of the curve: residuals (fit - I) w with w = 1/σ per point (or
// 1/scale where weights is empty), summed in chunks (LeastSquares.h); the Jacobian with respect to
// the free internal parameters.
TLeastSquaresProblem ResidualProblem(const TParameterMap& map, std::span<const double> T, std::span<const double> I,
                                     std::span<const double> weights) {
  TLeastSquaresProblem problem;
  problem.points = T.size();
  problem.parameters = map.size();
  problem.residuals = [&map, T, I, weights, free = FreeIndices(map)](const VectorXd& z, std::size_t from,
                                                                      std::size_t count, double* r, MatrixXd* jac) {
    const TNaturalParameters n = Decode(map, z);
    // Kept from call to call on each thread, so that an evaluation allocates nothing per chunk.
    thread_local std::vector<double> fit;
    thread_local MatrixXd full;
    thread_local Eigen::VectorXd w;
    fit.resize(count);
    w.resize(static_cast<Eigen::Index>(count));
    if (jac) full.resize(static_cast<Eigen::Index>(count), static_cast<Eigen::Index>(map.fullSize()));
    EvaluateMapped(map, n, T.subspan(from, count), fit, jac ? &full : nullptr);
    for (std::size_t i = 0; i < count; ++i) {
      w[static_cast<Eigen::Index>(i)] = weights.empty() ? 1 / map.scale : weights[from + i];
      r[i] = (fit[i] - I[from + i]) * w[static_cast<Eigen::Index>(i)];
    }
    if (!jac) return;
    for (std::size_t c = 0; c < free.size(); ++c)
      jac->col(static_cast<Eigen::Index>(c)) =
          full.col(static_cast<Eigen::Index>(free[c])).cwiseProduct(w) * n.derivatives[free[c]];
  };
  return problem;
}

// Every step-th point of T, I and weights (weights may be empty).
struct TThinned {
  std::vector<double> T, I, weights;
};
TThinned Thinned(std::span<const double> T, std::span<const double> I, std::span<const double> weights,
                 std::size_t step) {
  TThinned out;
  for (std::size_t i = 0; i < T.size(); i += step) {
    out.T.push_back(T[i]);
    out.I.push_back(I[i]);
    if (!weights.empty()) out.weights.push_back(weights[i]);
  }
  return out;
}

// The number of the start with the lowest finite cost among the first end, or `none`.
std::size_t BestOf(const std::vector<TStartOutcome>& outcomes, std::size_t end, std::size_t none) {
  std::size_t b = none;
  for (std::size_t s = 0; s < end; ++s)
    if (outcomes[s].ran && std::isfinite(outcomes[s].cost) && (b == none || outcomes[s].cost < outcomes[b].cost)) b = s;
  return b;
}

// The starts among the first end that ran to a finite cost, lowest cost first (ties to the lower
// start number).
std::vector<std::size_t> Ranked(const std::vector<TStartOutcome>& outcomes, std::size_t end) {
  std::vector<std::size_t> ranked;
  for (std::size_t s = 0; s < end; ++s)
    if (outcomes[s].ran && std::isfinite(outcomes[s].cost)) ranked.push_back(s);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&](std::size_t a, std::size_t b) { return outcomes[a].cost < outcomes[b].cost; });
  return ranked;
}

// Whether enough of the first end starts agree on the lowest cost that the rest may be left out.
bool EnoughAgree(const std::vector<TStartOutcome>& outcomes, std::size_t end, std::size_t best) {
  std::size_t agreeing = 0;
  for (std::size_t s = 0; s < end; ++s)
    agreeing += outcomes[s].ran && outcomes[s].cost <= outcomes[best].cost * (1 + kAgreement);
  return agreeing >= kAgreeingStarts;
}

}  // namespace

TStartOutcome RunLevenbergMarquardt(const TParameterMap& map, std::span<const double> T, std::span<const double> I,
                                    VectorXd z, const std::atomic<bool>* cancel, std::size_t maxEvaluations,
                                    std::span<const double> weights, unsigned threads) {
  TLeastSquaresSettings settings;
  settings.maxEvaluations = maxEvaluations;
  settings.threads = threads;
  settings.cancel = cancel;
  TStartOutcome out;
  out.start = z;
  out.cost = std::numeric_limits<double>::infinity();
  const TLeastSquaresOutcome lm = MinimizeSumOfSquares(ResidualProblem(map, T, I, weights), z, settings);
  out.iterations = lm.iterations;
  out.evaluations = lm.evaluations;
  out.jacobianEvaluations = lm.jacobianEvaluations;
  if (lm.stop == TLeastSquaresStop::Cancelled || !lm.atBest.finite) return out;
  out.ran = true;
  out.z = lm.z;
  out.cost = lm.atBest.sumOfSquares;
  out.converged = lm.converged();
  return out;
}

namespace {

// The fourth parameter moved by a normal deviate z, kept well inside its range: the order by 0.2 z,
// R and a width by a factor e^(0.5 z).
double PerturbedShape(TKinetics kinetics, double value, double z) {
  const TKineticsInfo& info = KineticsInfo(kinetics);
  const double span = info.shapeHi - info.shapeLo;
  if (info.parameterNames[3] == "b") return std::clamp(value + 0.2 * z, info.shapeLo + 0.05, info.shapeHi - 0.05);
  return std::clamp(value * std::exp(0.5 * z), info.shapeLo + 1e-3 * span, info.shapeHi - 0.05 * span);
}

}  // namespace

std::vector<TGlowPeak> PerturbedStart(const std::vector<TGlowPeak>& peaks, std::uint64_t seed, std::size_t start,
                                      double lo, double hi, TKinetics kinetics) {
  std::mt19937_64 generator(seed * 0x9E3779B97F4A7C15ull + start);
  const auto uniform = [&] { return (static_cast<double>(generator() >> 11) + 0.5) * 0x1.0p-53; };
  const auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()); };
  std::vector<TGlowPeak> out = peaks;
  for (TGlowPeak& p : out) {
    const double halfWidth = 1.3 * kBoltzmann * p.Tm * p.Tm / (p.E * kElementaryCharge);
    p.E *= std::exp(0.25 * normal());
    p.Tm = std::clamp(p.Tm + 0.3 * halfWidth * normal(), lo, hi);
    p.Im *= std::exp(0.3 * normal());
    p.b = PerturbedShape(kinetics, p.b, normal());
  }
  return out;
}

TSearch MultiStart(const TParameterMap& map, std::span<const double> T, std::span<const double> I,
                   const std::vector<TGlowPeak>& start, const std::array<double, 3>& background,
                   const TFitOptions& options, const TUsable& usable) {
  TSearch search;
  const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
  const std::size_t starts = std::max<std::size_t>(1, options.starts);
  std::vector<TStartOutcome> outcomes(starts);
  std::atomic<std::size_t> next{0};
  std::size_t done = 0, end = 0;
  std::mutex progressMutex;
  // The starts on at most kSearchPoints points, each start on one thread; the winner's polish on
  // all points, its chunks on every thread.
  const std::vector<double> weights = InverseSigmas(options.weights, I, options.sigma);
  const std::size_t step = (T.size() + kSearchPoints - 1) / kSearchPoints;
  const TThinned thinned = step > 1 ? Thinned(T, I, weights, step) : TThinned{};
  const std::span<const double> searchT = step > 1 ? std::span<const double>(thinned.T) : T;
  const std::span<const double> searchI = step > 1 ? std::span<const double>(thinned.I) : I;
  const std::span<const double> searchWeights = step > 1 ? std::span<const double>(thinned.weights) : weights;
  const auto worker = [&] {
    for (std::size_t s; (s = next.fetch_add(1)) < end;) {
      if (cancelled()) return;
      const std::vector<TGlowPeak> peaks = s == 0 ? start : PerturbedStart(start, options.seed, s, map.lo, map.hi, map.kinetics);
      outcomes[s] = RunLevenbergMarquardt(map, searchT, searchI, Encode(map, peaks, background), options.cancel,
                                          kStartEvaluations, searchWeights, 1);
      if (options.progress) {
        std::lock_guard lock(progressMutex);
        options.progress(++done, starts);
      }
    }
  };
  const std::size_t threads =
      options.threads ? std::min<std::size_t>(options.threads, kStartRound) : ThreadsFor(kStartRound);
  while (end < starts) {
    end = std::min(starts, end + kStartRound);
    RunOnThreads(threads, worker);
    next = end;
    if (cancelled()) break;
    const std::size_t b = BestOf(outcomes, end, starts);
    if (!options.everyStart && b != starts && EnoughAgree(outcomes, end, b)) {
      if (options.progress && end < starts) options.progress(starts, starts);
      break;
    }
  }
  for (const TStartOutcome& o : outcomes) {
    search.evaluations += o.evaluations;
    search.jacobianEvaluations += o.jacobianEvaluations;
  }
  if (cancelled()) {
    search.cancelled = true;
    return search;
  }
  const std::vector<std::size_t> ranked = Ranked(outcomes, end);
  for (std::size_t r = 0; r < std::min(ranked.size(), kFallbackStarts); ++r) {
    const std::size_t s = ranked[r];
    TStartOutcome run = RunLevenbergMarquardt(map, T, I, outcomes[s].z, options.cancel,
                                              kFinalEvaluationsPerParameter * (map.size() + 1), weights,
                                              options.threads);
    search.evaluations += run.evaluations;
    search.jacobianEvaluations += run.jacobianEvaluations;
    if (cancelled()) {
      search.cancelled = true;
      return search;
    }
    if (!run.ran || !std::isfinite(run.cost)) continue;
    const bool ok = !usable || usable(map, run);
    if (!search.found || (ok && !search.usable)) {
      search.found = true;
      search.usable = ok;
      search.best = s;
      search.start = outcomes[s].start;
      search.iterations = outcomes[s].iterations + run.iterations;
      search.win = std::move(run);
    }
    if (ok) break;
  }
  return search;
}

}  // namespace tsc
