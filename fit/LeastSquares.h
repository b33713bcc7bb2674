// Levenberg–Marquardt for least-squares problems of many points and few parameters, on the normal
// equations: each step needs only JᵀJ and Jᵀr, which are summed over chunks of points, so the
// Jacobian of all the points never exists at once. Memory grows with the number of chunks (one
// p × p sum each, p the parameters), not with points × parameters; the chunks are shared among
// threads and their sums added in the order of the chunks, so the result does not depend on the
// number of threads.
//
// The iteration is Marquardt's with Moré's scaling (the damping is relative to the largest diagonal
// of JᵀJ seen for each parameter) and Nielsen's update of the damping. It stops when a step
// changes the sum of squares by less than ftol of itself, both as measured and as the linear model
// predicts it, or when the scaled step is below xtol of the scaled parameters.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include <Eigen/Dense>

namespace tsc {

// Evaluates the residuals of `count` points from point `from` at the parameters z into
// residuals[0..count), and where jacobian is not null the rows of the Jacobian d r / d z into it
// (count × z.size(), already sized). A residual that is not finite marks the parameters as
// unusable; a Jacobian entry that is not finite counts as 0. Called from several threads at once
// for different chunks.
using TChunkResiduals = std::function<void(const Eigen::VectorXd& z, std::size_t from, std::size_t count,
                                           double* residuals, Eigen::MatrixXd* jacobian)>;

struct TLeastSquaresProblem {
  std::size_t points = 0;
  std::size_t parameters = 0;
  TChunkResiduals residuals;
};

// The sums over all points at one z.
struct TNormalEquations {
  Eigen::MatrixXd JtJ;  // p × p, both triangles filled
  Eigen::VectorXd Jtr;
  double sumOfSquares = 0;
  Eigen::MatrixXd meat;  // Σ rᵢ² JᵢᵀJᵢ over the points i (p × p), where asked for
  bool finite = true;  // false where a residual is not finite (the sums are then meaningless)
};

// Points per chunk; a problem of more chunks than kMaxChunks takes larger ones.
inline constexpr std::size_t kChunkPoints = 4096;
inline constexpr std::size_t kMaxChunks = 256;

// Sums the residuals' squares, and with withJacobian JᵀJ and Jᵀr, over every point; with withMeat
// (and withJacobian) also Σ rᵢ² JᵢᵀJᵢ, the middle of a sandwich covariance. threads 0: one per core.
TNormalEquations SumNormalEquations(const TLeastSquaresProblem& problem, const Eigen::VectorXd& z, bool withJacobian,
                                    unsigned threads = 0, bool withMeat = false);

struct TLeastSquaresSettings {
  double ftol = 1e-12;
  double xtol = 1e-12;
  std::size_t maxEvaluations = 400;  // of the residuals (each with or without the Jacobian)
  unsigned threads = 0;              // 0: one per core
  const std::atomic<bool>* cancel = nullptr;  // checked before each step
};

enum class TLeastSquaresStop { SmallReduction, SmallStep, EvaluationLimit, Cancelled, NotFinite };

struct TLeastSquaresOutcome {
  Eigen::VectorXd z;            // the best parameters found
  TNormalEquations atBest;      // the sums at z, with the Jacobian
  TLeastSquaresStop stop = TLeastSquaresStop::NotFinite;
  std::size_t iterations = 0;   // accepted steps
  std::size_t evaluations = 0;  // of the residuals alone
  std::size_t jacobianEvaluations = 0;
  bool converged() const { return stop == TLeastSquaresStop::SmallReduction || stop == TLeastSquaresStop::SmallStep; }
};

// Minimises the sum of squared residuals from `start`. Never throws for any values: a start whose
// residuals are not finite stops at once with NotFinite.
TLeastSquaresOutcome MinimizeSumOfSquares(const TLeastSquaresProblem& problem, const Eigen::VectorXd& start,
                                          const TLeastSquaresSettings& settings = {});

}  // namespace tsc
