// The search: Levenberg–Marquardt (LeastSquares.h) over the internal parameters of a parameter map, from
// the automatic start and perturbed copies of it spread over threads. The start with the smallest
// sum of squares wins, ties going to the lower start number, so the result does not depend on the
// number of threads; the winner then goes on to convergence. On a curve of more than 20000 points
// the starts search an even thinning of it and the winner converges on every point.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "fit/GlowFit.h"
#include "fit/ParameterMap.h"

namespace tsc {

struct TStartOutcome {
  Eigen::VectorXd start;  // the internal parameters the run began from
  Eigen::VectorXd z;      // and where it stopped
  double cost = 0;    // Σ ((fit - I)/σ)² (σ = scale for unit weights), infinite where not finite
  std::size_t iterations = 0, evaluations = 0, jacobianEvaluations = 0;
  bool converged = false;
  bool ran = false;  // false when cancelled or the start was unusable
};

// One run from z (LeastSquares.h: the normal equations summed in chunks of points), at most
// maxEvaluations model evaluations; stops early once cancel is set. weights: 1/σ of each point, or
// empty for 1/scale at every point (unit weights); threads: for the chunks (0: one per core), 1
// where the runs themselves are spread over threads. The result does not depend on threads.
TStartOutcome RunLevenbergMarquardt(const TParameterMap& map, std::span<const double> T, std::span<const double> I,
                                    Eigen::VectorXd z, const std::atomic<bool>* cancel, std::size_t maxEvaluations,
                                    std::span<const double> weights = {}, unsigned threads = 1);

// A perturbed copy of the automatic start: each E by a factor e^(0.25 g), each Tm by 0.3 of the
// peak's expected half width times g (kept within lo..hi), each Im by e^(0.3 g) and the fourth
// parameter of the kinetics: an order b by 0.2 g (kept 0.05 inside its range, 1.05..1.95 for the
// Kitis form), R or a width by a factor e^(0.5 g); g standard normal from a generator seeded by seed
// and the start's number alone.
std::vector<TGlowPeak> PerturbedStart(const std::vector<TGlowPeak>& peaks, std::uint64_t seed, std::size_t start,
                                      double lo, double hi, TKinetics kinetics = TKinetics::GeneralOrder);

struct TSearch {
  TStartOutcome win;       // the winner after its final run
  Eigen::VectorXd start;   // where the winning start began
  std::size_t best = 0;    // its start number
  std::size_t iterations = 0;  // the winner's, over its start and final run
  // Of every run the search made, every start's included.
  std::size_t evaluations = 0, jacobianEvaluations = 0;
  bool found = false, cancelled = false;
  bool usable = false;  // whether the winner is usable (always, without a test of usability)
};

// Whether an optimum can stand as a fit's result (a finite model, a determined covariance, ...).
using TUsable = std::function<bool(const TParameterMap&, const TStartOutcome&)>;

// How many starts, best first, the search runs to convergence until one of them is usable.
inline constexpr std::size_t kFallbackStarts = 3;

// Runs options.starts starts (start 0 the given peaks and background, A, B, C as Encode takes them),
// on options.threads threads, reporting through options.progress and stopping at options.cancel.
// Unless options.everyStart, the starts left out once three agree are not run. The best start goes
// on to convergence; where its optimum is not usable, the next best (at most kFallbackStarts in
// all), and the best finite one wins where none is.
TSearch MultiStart(const TParameterMap& map, std::span<const double> T, std::span<const double> I,
                   const std::vector<TGlowPeak>& start, const std::array<double, 3>& background,
                   const TFitOptions& options, const TUsable& usable = {});

}  // namespace tsc
