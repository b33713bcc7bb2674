// The uncertainty of a least-squares optimum: the covariance σ² (JᵀJ)⁻¹ of the fitted parameters
// (σ² = SSR/(points - parameters), unit weights), their correlation, and the errors of figures
// derived from them by the delta method.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "fit/GlowModel.h"

namespace tsc {

// Above this condition number of J with its columns scaled to unit length, some combination of
// the parameters is not determined by the data.
inline constexpr double kMaxCondition = 1e10;

struct TCovariance {
  bool determined = false;
  std::string why;         // when not determined
  Eigen::MatrixXd matrix;  // P x P when determined
  double error(std::size_t i) const;  // √ of the diagonal (0 where rounding makes it negative)
};

// The covariance at an optimum with Jacobian J (N x P, of the model with respect to the
// parameters) and sum of squares ssr. Not determined when J or ssr is not finite, N <= P, a column
// of J is 0 (a parameter without effect) or the condition number exceeds kMaxCondition.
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
