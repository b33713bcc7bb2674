#include "fit/MultiStart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include <unsupported/Eigen/LevenbergMarquardt>

#include "calc/PhysicalConstants.h"
#include "calc/Threads.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// A residual this far from finite counts as a failed evaluation and is replaced by this (in units
// of the curve's maximum), so that Levenberg–Marquardt rejects the step.
constexpr double kBadResidual = 1e10;

// Function evaluations that each start may take, and per parameter (plus one) that the best start
// then takes to converge: the starts only have to show which basin is deepest.
constexpr std::size_t kStartEvaluations = 30, kFinalEvaluationsPerParameter = 100;

// The starts run in rounds of this many; after a round, when this many of its starts and those
// before agree on the lowest sum of squares (within kAgreement relative), the rest are not run:
// they would land in the same basin. Rounds and the rule depend on the start numbers alone, so
// the result does not depend on the number of threads.
constexpr std::size_t kStartRound = 4, kAgreeingStarts = 3;
constexpr double kAgreement = 1e-6;

struct TResidualFunctor : Eigen::DenseFunctor<double> {
  const TParameterMap& map;
  std::span<const double> T, I;
  std::vector<std::size_t> free;
  mutable std::vector<double> fit;
  mutable MatrixXd full;  // the derivatives with respect to every natural parameter
  TResidualFunctor(const TParameterMap& m, std::span<const double> t, std::span<const double> i)
      : Eigen::DenseFunctor<double>(static_cast<int>(m.size()), static_cast<int>(t.size())), map(m), T(t), I(i),
        free(FreeIndices(m)), fit(t.size()),
        full(static_cast<Eigen::Index>(t.size()), static_cast<Eigen::Index>(m.fullSize())) {}

  int operator()(const VectorXd& z, VectorXd& f) const {
    const TNaturalParameters n = Decode(map, z);
    EvaluateMapped(map, n, T, fit, nullptr);
    for (std::size_t i = 0; i < T.size(); ++i) {
      const double r = (fit[i] - I[i]) / map.scale;
      f[static_cast<Eigen::Index>(i)] = std::isfinite(r) ? r : kBadResidual;
    }
    return 0;
  }
  int df(const VectorXd& z, MatrixXd& jac) const {
    const TNaturalParameters n = Decode(map, z);
    EvaluateMapped(map, n, T, fit, &full);
    for (std::size_t c = 0; c < free.size(); ++c) {
      auto column = jac.col(static_cast<Eigen::Index>(c));
      column = full.col(static_cast<Eigen::Index>(free[c])) * (n.derivatives[free[c]] / map.scale);
      for (Eigen::Index i = 0; i < column.size(); ++i)
        if (!std::isfinite(column[i])) column[i] = 0;
    }
    return 0;
  }
};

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
                                    VectorXd z, const std::atomic<bool>* cancel, std::size_t maxEvaluations) {
  TResidualFunctor functor(map, T, I);
  Eigen::LevenbergMarquardt<TResidualFunctor> lm(functor);
  lm.setXtol(1e-12);
  lm.setFtol(1e-12);
  lm.setGtol(0);
  lm.setMaxfev(static_cast<Eigen::Index>(maxEvaluations));
  TStartOutcome out;
  out.start = z;
  out.cost = std::numeric_limits<double>::infinity();
  auto status = lm.minimizeInit(z);
  if (status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters) return out;
  do {
    if (cancel && cancel->load(std::memory_order_relaxed)) return out;
    status = lm.minimizeOneStep(z);
  } while (status == Eigen::LevenbergMarquardtSpace::Running);
  VectorXd f(static_cast<Eigen::Index>(T.size()));
  functor(z, f);
  out.ran = true;
  out.z = z;
  out.cost = f.allFinite() ? f.squaredNorm() : std::numeric_limits<double>::infinity();
  out.iterations = static_cast<std::size_t>(lm.iterations());
  out.evaluations = static_cast<std::size_t>(lm.nfev()) + 1;
  out.jacobianEvaluations = static_cast<std::size_t>(lm.njev());
  out.converged = status != Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation &&
                  status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters;
  return out;
}

std::vector<TGlowPeak> PerturbedStart(const std::vector<TGlowPeak>& peaks, std::uint64_t seed, std::size_t start,
                                      double lo, double hi) {
  std::mt19937_64 generator(seed * 0x9E3779B97F4A7C15ull + start);
  const auto uniform = [&] { return (static_cast<double>(generator() >> 11) + 0.5) * 0x1.0p-53; };
  const auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()); };
  std::vector<TGlowPeak> out = peaks;
  for (TGlowPeak& p : out) {
    const double halfWidth = 1.3 * kBoltzmann * p.Tm * p.Tm / (p.E * kElementaryCharge);
    p.E *= std::exp(0.25 * normal());
    p.Tm = std::clamp(p.Tm + 0.3 * halfWidth * normal(), lo, hi);
    p.Im *= std::exp(0.3 * normal());
    p.b = std::clamp(p.b + 0.2 * normal(), 1.05, 1.95);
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
  const auto worker = [&] {
    for (std::size_t s; (s = next.fetch_add(1)) < end;) {
      if (cancelled()) return;
      const std::vector<TGlowPeak> peaks = s == 0 ? start : PerturbedStart(start, options.seed, s, map.lo, map.hi);
      outcomes[s] = RunLevenbergMarquardt(map, T, I, Encode(map, peaks, background), options.cancel, kStartEvaluations);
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
                                              kFinalEvaluationsPerParameter * (map.size() + 1));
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
