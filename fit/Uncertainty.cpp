#include "fit/Uncertainty.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

Eigen::Index Index(std::size_t i) { return static_cast<Eigen::Index>(i); }

TCovariance Undetermined(std::string why) {
  TCovariance c;
  c.why = std::move(why);
  return c;
}

}  // namespace

double TCovariance::error(std::size_t i) const { return std::sqrt(std::max(0.0, matrix(Index(i), Index(i)))); }

namespace {

// (JᵀJ)⁻¹ from the eigenvalues of JᵀJ with J's columns scaled to unit length (D JᵀJ D, D = diag of
// 1/|column|): D V Λ⁻¹ Vᵀ D; undetermined where the data do not fix every parameter.
TCovariance InverseNormal(const MatrixXd& JtJ, std::size_t N) {
  const std::size_t P = static_cast<std::size_t>(JtJ.rows());
  if (P == 0 || N <= P) return Undetermined("there are no more points than parameters");
  if (!JtJ.allFinite()) return Undetermined("the model's derivatives are not finite");
  const VectorXd norms = JtJ.diagonal().cwiseSqrt();
  for (Eigen::Index c = 0; c < norms.size(); ++c)
    if (!(norms[c] > 0)) return Undetermined("a parameter has no effect on the curve");
  const VectorXd d = norms.cwiseInverse();
  const MatrixXd scaled = d.asDiagonal() * JtJ * d.asDiagonal();
  const Eigen::SelfAdjointEigenSolver<MatrixXd> eigen(scaled);
  const VectorXd lambda = eigen.eigenvalues();  // ascending
  if (eigen.info() != Eigen::Success || !(lambda[0] > lambda[lambda.size() - 1] / (kMaxCondition * kMaxCondition)))
    return Undetermined("some combination of the parameters has (almost) no effect on the curve");
  TCovariance c;
  c.matrix = d.asDiagonal() * (eigen.eigenvectors() * lambda.cwiseInverse().asDiagonal() *
                               eigen.eigenvectors().transpose()) * d.asDiagonal();
  c.determined = true;
  return c;
}

TCovariance Finite(TCovariance c) {
  if (c.determined && !c.matrix.allFinite()) return Undetermined("the covariance is not finite");
  return c;
}

}  // namespace

TCovariance CovarianceFromNormal(const MatrixXd& JtJ, std::size_t N, double variance) {
  TCovariance c = InverseNormal(JtJ, N);
  if (!c.determined) return c;
  if (!std::isfinite(variance)) return Undetermined("the model's derivatives are not finite");
  c.matrix *= variance;
  return Finite(std::move(c));
}

TCovariance SandwichCovariance(const MatrixXd& JtJ, const MatrixXd& meat, std::size_t N) {
  TCovariance c = InverseNormal(JtJ, N);
  if (!c.determined) return c;
  if (!meat.allFinite()) return Undetermined("the residuals are not finite");
  const double correction = static_cast<double>(N) / static_cast<double>(N - static_cast<std::size_t>(JtJ.rows()));
  c.matrix = correction * (c.matrix * meat * c.matrix);
  return Finite(std::move(c));
}

TCovariance EstimateCovariance(const MatrixXd& J, double ssr) {
  const std::size_t N = static_cast<std::size_t>(J.rows()), P = static_cast<std::size_t>(J.cols());
  if (P == 0 || N <= P) return Undetermined("there are no more points than parameters");
  if (!std::isfinite(ssr) || !J.allFinite()) return Undetermined("the model's derivatives are not finite");
  return CovarianceFromNormal(J.transpose() * J, N, ssr / static_cast<double>(N - P));
}

std::vector<std::vector<double>> Correlation(const TCovariance& c) {
  const std::size_t P = static_cast<std::size_t>(c.matrix.rows());
  std::vector<std::vector<double>> r(P, std::vector<double>(P, 0));
  for (std::size_t a = 0; a < P; ++a)
    for (std::size_t b = 0; b < P; ++b) {
      const double den = c.error(a) * c.error(b);
      r[a][b] = den > 0 ? c.matrix(Index(a), Index(b)) / den : (a == b);
    }
  return r;
}

TDerivedErrors PeakTrapErrors(TKinetics kinetics, const TGlowPeak& p, double beta, const MatrixXd& cov,
                              std::size_t at) {
  const std::size_t pp = PeakParameterCount(kinetics);
  TDerivedErrors out;
  out.value = PeakTrap(kinetics, p, beta);
  double grad[3][4] = {};
  for (std::size_t i = 0; i < pp; ++i) {
    TGlowPeak up = p, down = p;
    double TGlowPeak::*field = i == 0 ? &TGlowPeak::Im : i == 1 ? &TGlowPeak::E : i == 2 ? &TGlowPeak::Tm : &TGlowPeak::b;
    // The fourth parameter may sit at the top of its range (b = 2): stepped no further up.
    const double top = KineticsInfo(kinetics).shapeHi;
    double step = (i == 3 ? 1e-6 * std::max(1.0, p.b) : 1e-6 * p.*field);
    if (i == 3) step = std::min(step, (top - p.b) + 1e-9);
    up.*field += i == 3 ? std::min(step, top - p.b) : step;
    down.*field -= step;
    const double width = up.*field - down.*field;
    const TPeakTrap a = PeakTrap(kinetics, up, beta), b = PeakTrap(kinetics, down, beta);
    grad[0][i] = (a.s - b.s) / width;
    grad[1][i] = (a.area - b.area) / width;
    grad[2][i] = (a.n0 - b.n0) / width;
  }
  double var[3] = {};
  for (int q = 0; q < 3; ++q)
    for (std::size_t i = 0; i < pp; ++i)
      for (std::size_t j = 0; j < pp; ++j) var[q] += grad[q][i] * grad[q][j] * cov(Index(at + i), Index(at + j));
  out.s = std::sqrt(std::max(0.0, var[0]));
  out.area = std::sqrt(std::max(0.0, var[1]));
  out.n0 = std::sqrt(std::max(0.0, var[2]));
  return out;
}

double ExponentialBackgroundBError(double Bp, double C, double hi, const MatrixXd& cov, std::size_t at) {
  const double factor = std::exp(-hi / C);
  const double dBp = factor, dC = Bp * factor * hi / (C * C);
  const auto c = [&](std::size_t a, std::size_t b) { return cov(Index(a), Index(b)); };
  const double varB = dBp * dBp * c(at, at) + 2 * dBp * dC * c(at, at + 1) + dC * dC * c(at + 1, at + 1);
  return std::sqrt(std::max(0.0, varB));
}

}  // namespace tsc
