#include "fit/LeastSquares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "calc/Threads.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

struct TChunking {
  std::size_t size = 0, count = 0;
};

TChunking ChunksOf(std::size_t points) {
  TChunking c;
  c.size = std::max(kChunkPoints, (points + kMaxChunks - 1) / kMaxChunks);
  c.count = (points + c.size - 1) / c.size;
  return c;
}

// One chunk's share of the sums.
void SumChunk(const TLeastSquaresProblem& problem, const VectorXd& z, std::size_t from, std::size_t count,
              std::vector<double>& residuals, MatrixXd* jacobian, bool withMeat, TNormalEquations& out) {
  residuals.resize(count);
  if (jacobian) jacobian->resize(static_cast<Eigen::Index>(count), static_cast<Eigen::Index>(problem.parameters));
  problem.residuals(z, from, count, residuals.data(), jacobian);
  Eigen::Map<const VectorXd> r(residuals.data(), static_cast<Eigen::Index>(count));
  out.finite = r.allFinite();
  out.sumOfSquares = out.finite ? r.squaredNorm() : std::numeric_limits<double>::infinity();
  if (!jacobian || !out.finite) return;
  for (Eigen::Index k = 0; k < jacobian->size(); ++k)
    if (!std::isfinite(jacobian->data()[k])) jacobian->data()[k] = 0;
  const auto p = static_cast<Eigen::Index>(problem.parameters);
  // A plain product: the rank update of a transposed block copies the whole chunk first.
  out.JtJ.noalias() = jacobian->transpose() * *jacobian;
  out.Jtr = jacobian->transpose() * r;
  if (!withMeat) return;
  const MatrixXd scaled = r.asDiagonal() * *jacobian;
  out.meat = MatrixXd::Zero(p, p);
  out.meat.selfadjointView<Eigen::Lower>().rankUpdate(scaled.transpose());
}

}  // namespace

TNormalEquations SumNormalEquations(const TLeastSquaresProblem& problem, const VectorXd& z, bool withJacobian,
                                    unsigned threads, bool withMeat) {
  withMeat = withMeat && withJacobian;
  const TChunking chunking = ChunksOf(problem.points);
  std::vector<TNormalEquations> parts(chunking.count);
  std::atomic<std::size_t> next{0};
  // One chunk or one thread asked for: no need to ask the system for its cores at every step.
  const bool alone = chunking.count == 1 || threads == 1;
  RunOnThreads(alone ? 1 : ThreadsFor(chunking.count, 1, threads), [&] {
    // Kept from call to call on each thread: a step's sums then allocate nothing per chunk.
    thread_local std::vector<double> residuals;
    thread_local MatrixXd jacobian;
    for (std::size_t c; (c = next.fetch_add(1)) < chunking.count;) {
      const std::size_t from = c * chunking.size;
      SumChunk(problem, z, from, std::min(chunking.size, problem.points - from), residuals,
               withJacobian ? &jacobian : nullptr, withMeat, parts[c]);
    }
  });
  const auto p = static_cast<Eigen::Index>(problem.parameters);
  TNormalEquations sum;
  sum.JtJ = MatrixXd::Zero(p, p);
  sum.Jtr = VectorXd::Zero(p);
  if (withMeat) sum.meat = MatrixXd::Zero(p, p);
  for (const TNormalEquations& part : parts) {
    sum.finite = sum.finite && part.finite;
    sum.sumOfSquares += part.sumOfSquares;
    if (withJacobian && part.finite) {
      sum.JtJ += part.JtJ;
      sum.Jtr += part.Jtr;
      if (withMeat) sum.meat += part.meat;
    }
  }
  if (!sum.finite) sum.sumOfSquares = std::numeric_limits<double>::infinity();
  sum.JtJ.triangularView<Eigen::StrictlyUpper>() = sum.JtJ.transpose();
  if (withMeat) sum.meat.triangularView<Eigen::StrictlyUpper>() = sum.meat.transpose();
  return sum;
}

namespace {

// The state of one minimisation: the point reached, its sums, and the damping.
struct TMarquardt {
  TMarquardt(const TLeastSquaresProblem& p, const TLeastSquaresSettings& s) : problem(p), settings(s) {}
  const TLeastSquaresProblem& problem;
  const TLeastSquaresSettings& settings;
  TLeastSquaresOutcome out;
  VectorXd scale;  // the largest diagonal of JᵀJ seen for each parameter
  double damping = 1e-3, growth = 2;

  void TakeSums(TNormalEquations sums) {
    ++out.jacobianEvaluations;
    out.atBest = std::move(sums);
    if (scale.size() == 0)
      scale = out.atBest.JtJ.diagonal();
    else
      scale = scale.cwiseMax(out.atBest.JtJ.diagonal());
    // A parameter without influence yet keeps a scale, so the damped system stays regular.
    const double floor = std::max(scale.maxCoeff(), 1.0) * 1e-300;
    scale = scale.cwiseMax(floor);
  }

  // The damped step h of (JᵀJ + damping D) h = -Jᵀr.
  VectorXd Step() const {
    MatrixXd A = out.atBest.JtJ;
    A.diagonal() += damping * scale;
    return A.ldlt().solve(-out.atBest.Jtr);
  }

  bool StepIsSmall(const VectorXd& h) const {
    const VectorXd d = scale.cwiseSqrt();
    return d.cwiseProduct(h).norm() <= settings.xtol * (d.cwiseProduct(out.z).norm() + settings.xtol);
  }

  // One trial step; false when the iteration ends (out.stop says why).
  bool Iterate() {
    const VectorXd h = Step();
    if (!h.allFinite()) return Stop(TLeastSquaresStop::NotFinite);
    if (StepIsSmall(h)) return Stop(TLeastSquaresStop::SmallStep);
    const VectorXd trial = out.z + h;
    ++out.evaluations;
    const TNormalEquations at = SumNormalEquations(problem, trial, false, settings.threads);
    const double now = out.atBest.sumOfSquares;
    // The reduction of the sum of squares that the linear model predicts for h.
    const double predicted = -h.dot(out.atBest.Jtr) + damping * h.dot(scale.cwiseProduct(h));
    const double rho = at.finite ? (now - at.sumOfSquares) / predicted : -1;
    if (rho > 0) {
      out.z = trial;
      ++out.iterations;
      ++out.evaluations;
      TakeSums(SumNormalEquations(problem, out.z, true, settings.threads));
      damping *= std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
      growth = 2;
      const double reduction = now - out.atBest.sumOfSquares;
      if (reduction <= settings.ftol * now && predicted <= settings.ftol * now) return Stop(TLeastSquaresStop::SmallReduction);
    } else {
      damping *= growth;
      growth *= 2;
      if (!std::isfinite(damping)) return Stop(TLeastSquaresStop::SmallStep);
    }
    return true;
  }

  bool Stop(TLeastSquaresStop why) {
    out.stop = why;
    return false;
  }
};

}  // namespace

TLeastSquaresOutcome MinimizeSumOfSquares(const TLeastSquaresProblem& problem, const VectorXd& start,
                                          const TLeastSquaresSettings& settings) {
  TMarquardt m(problem, settings);
  m.out.z = start;
  ++m.out.evaluations;
  if (problem.parameters == 0) {
    m.out.atBest = SumNormalEquations(problem, start, true, settings.threads);
    m.out.stop = m.out.atBest.finite ? TLeastSquaresStop::SmallReduction : TLeastSquaresStop::NotFinite;
    return m.out;
  }
  m.TakeSums(SumNormalEquations(problem, start, true, settings.threads));
  if (!m.out.atBest.finite) return m.out;
  if (m.out.atBest.sumOfSquares == 0) {
    m.out.stop = TLeastSquaresStop::SmallReduction;
    return m.out;
  }
  while (true) {
    if (settings.cancel && settings.cancel->load(std::memory_order_relaxed)) {
      m.out.stop = TLeastSquaresStop::Cancelled;
      break;
    }
    if (m.out.evaluations >= settings.maxEvaluations) {
      m.out.stop = TLeastSquaresStop::EvaluationLimit;
      break;
    }
    if (!m.Iterate()) break;
  }
  return m.out;
}

}  // namespace tsc
