// The uncertainty of a least-squares optimum: the covariance σ² (JᵀJ)⁻¹ of the fitted parameters
// (σ² = SSR/(points - parameters) for unit weights, 1 where the weights are 1/σᵢ²) or the sandwich
// estimate, their correlation, and the errors of figures derived from them by the delta method.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "fit/GlowModel.h"

namespace tsc {

// Above this condition number of J with its columns scaled to unit length, some combination of
// the parameters is not determined by the data. The covariance comes from JᵀJ, whose condition
// number is the square of J's: beyond 1e7 (1e14 for JᵀJ) rounding leaves too few digits of its
// inverse to stand behind an error.
inline constexpr double kMaxCondition = 1e7;

struct TCovariance {
  bool determined = false;
  std::string why;         // when not determined
  Eigen::MatrixXd matrix;  // P x P when determined
  double error(std::size_t i) const;  // √ of the diagonal (0 where rounding makes it negative)
};

// The covariance variance (JᵀJ)⁻¹ from the normal matrix JtJ = JᵀJ (P x P) of N points, J the
// Jacobian of the (weighted) model with respect to the parameters. Not determined when JtJ or
// variance is not finite, N <= P, a diagonal of JtJ is 0 (a parameter without effect) or J's
// condition number exceeds kMaxCondition.
TCovariance CovarianceFromNormal(const Eigen::MatrixXd& JtJ, std::size_t N, double variance);

// The sandwich (JᵀJ)⁻¹ meat (JᵀJ)⁻¹ N/(N - P) with meat = Σ rᵢ² JᵢᵀJᵢ (HC1; Weights.h), determined as
// CovarianceFromNormal is.
TCovariance SandwichCovariance(const Eigen::MatrixXd& JtJ, const Eigen::MatrixXd& meat, std::size_t N);

// The covariance at an optimum with Jacobian J (N x P, of the model with respect to the
// parameters) and sum of squares ssr, unit weights: CovarianceFromNormal(JᵀJ, N, ssr/(N - P)).
TCovariance EstimateCovariance(const Eigen::MatrixXd& J, double ssr);

// The correlation matrix of a determined covariance; 1 on the diagonal, and 0 off it where an
// error is 0.
std::vector<std::vector<double>> Correlation(const TCovariance& covariance);

// The frequency factor, area and n0 of a peak (PeakTrap) with their standard errors by the delta
// method: gradients by central differences of relative step 1e-6 (b: 1e-6 absolute, kept at or
// below 2) over the peak's own block of the covariance, which starts at index `at` in the order
// Im, E, Tm[, b].
struct TDerivedErrors {
  TPeakTrap value;
  double s = 0, area = 0, n0 = 0;  // standard errors
};
TDerivedErrors PeakTrapErrors(TKinetics kinetics, const TGlowPeak& peak, double beta, const Eigen::MatrixXd& covariance,
                              std::size_t at);

// The error of B = B' exp(-hi/C) of an exponential background fitted as A + B' exp((T - hi)/C),
// from the covariance of B' (index at) and C (at + 1).
double ExponentialBackgroundBError(double Bp, double C, double hi, const Eigen::MatrixXd& covariance, std::size_t at);

}  // namespace tsc
