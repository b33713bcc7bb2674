#include "fit/LeastSquares.h"

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>
#include <gtest/gtest.h>

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// NIST StRD nonlinear regression, Misra1a (lower difficulty): y = b1 (1 - exp(-b2 x)).
const double kMisraX[] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const double kMisraY[] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};

TLeastSquaresProblem Misra1a() {
  TLeastSquaresProblem p;
  p.points = 14;
  p.parameters = 2;
  p.residuals = [](const VectorXd& b, std::size_t from, std::size_t count, double* r, MatrixXd* J) {
    for (std::size_t i = 0; i < count; ++i) {
      const double x = kMisraX[from + i], e = std::exp(-b[1] * x);
      r[i] = b[0] * (1 - e) - kMisraY[from + i];
      if (J) {
        (*J)(static_cast<Eigen::Index>(i), 0) = 1 - e;
        (*J)(static_cast<Eigen::Index>(i), 1) = b[0] * x * e;
      }
    }
  };
  return p;
}

// The certified values, from both of the dataset's starts.
TEST(LeastSquares, ReachesTheCertifiedValuesOfMisra1a) {
  for (const VectorXd& start : {VectorXd{{500, 1e-4}}, VectorXd{{250, 5e-4}}}) {
    SCOPED_TRACE(start[0]);
    const TLeastSquaresOutcome out = MinimizeSumOfSquares(Misra1a(), start);
    ASSERT_TRUE(out.converged());
    EXPECT_NEAR(out.z[0], 2.3894212918E+02, 2.4e-6);
    EXPECT_NEAR(out.z[1], 5.5015643181E-04, 5.5e-12);
    EXPECT_NEAR(out.atBest.sumOfSquares, 1.2455138894E-01, 1.3e-9);
    // The certified standard errors, from s² (JᵀJ)⁻¹ at the optimum.
    const MatrixXd covariance = out.atBest.JtJ.inverse() * (out.atBest.sumOfSquares / (14 - 2));
    EXPECT_NEAR(std::sqrt(covariance(0, 0)), 2.7070075241E+00, 1e-7);
    EXPECT_NEAR(std::sqrt(covariance(1, 1)), 7.2668688436E-06, 1e-13);
  }
}

// y = a exp(-b x) + c on many points with fixed noise.
struct TDecay {
  std::vector<double> x, y;
  explicit TDecay(std::size_t n) {
    std::mt19937_64 generator(7);
    std::normal_distribution<double> noise(0, 0.01);
    for (std::size_t i = 0; i < n; ++i) {
      x.push_back(5.0 * static_cast<double>(i) / static_cast<double>(n));
      y.push_back(2 * std::exp(-1.3 * x.back()) + 0.5 + noise(generator));
    }
  }
  double Residual(const VectorXd& z, std::size_t i, double* row) const {
    const double e = std::exp(-z[1] * x[i]);
    if (row) row[0] = e, row[1] = -z[0] * x[i] * e, row[2] = 1;
    return z[0] * e + z[2] - y[i];
  }
  TLeastSquaresProblem Problem() const {
    TLeastSquaresProblem p;
    p.points = x.size();
    p.parameters = 3;
    p.residuals = [this](const VectorXd& z, std::size_t from, std::size_t count, double* r, MatrixXd* J) {
      double row[3];
      for (std::size_t i = 0; i < count; ++i) {
        r[i] = Residual(z, from + i, J ? row : nullptr);
        if (J)
          for (int c = 0; c < 3; ++c) (*J)(static_cast<Eigen::Index>(i), c) = row[c];
      }
    };
    return p;
  }
};

struct TDecayFunctor : Eigen::DenseFunctor<double> {
  const TDecay& d;
  explicit TDecayFunctor(const TDecay& decay) : Eigen::DenseFunctor<double>(3, static_cast<int>(decay.x.size())), d(decay) {}
  int operator()(const VectorXd& z, VectorXd& f) const {
    for (std::size_t i = 0; i < d.x.size(); ++i) f[static_cast<Eigen::Index>(i)] = d.Residual(z, i, nullptr);
    return 0;
  }
  int df(const VectorXd& z, MatrixXd& J) const {
    double row[3];
    for (std::size_t i = 0; i < d.x.size(); ++i) {
      d.Residual(z, i, row);
      for (int c = 0; c < 3; ++c) J(static_cast<Eigen::Index>(i), c) = row[c];
    }
    return 0;
  }
};

// Many chunks: the same optimum as Eigen's solver on the whole Jacobian, and the same bits from
// one thread or several.
TEST(LeastSquares, ChunkedSumsAgreeWithTheWholeJacobianOnAnyThreads) {
  const TDecay decay(60'000);
  const VectorXd start{{1, 1, 0}};
  TLeastSquaresSettings one;
  one.threads = 1;
  TLeastSquaresSettings four = one;
  four.threads = 4;
  const TLeastSquaresOutcome a = MinimizeSumOfSquares(decay.Problem(), start, one);
  const TLeastSquaresOutcome b = MinimizeSumOfSquares(decay.Problem(), start, four);
  ASSERT_TRUE(a.converged());
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.atBest.sumOfSquares, b.atBest.sumOfSquares);

  TDecayFunctor functor(decay);
  Eigen::LevenbergMarquardt<TDecayFunctor> lm(functor);
  lm.setXtol(1e-14);
  lm.setFtol(1e-14);
  VectorXd z = start;
  lm.minimize(z);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.z[i], z[i], 1e-9 * std::abs(z[i])) << i;
}

TEST(LeastSquares, StopsOnAnUnusableStartAndWhenCancelled) {
  const TLeastSquaresOutcome bad = MinimizeSumOfSquares(Misra1a(), VectorXd{{1e308, -10}});
  EXPECT_EQ(bad.stop, TLeastSquaresStop::NotFinite);
  EXPECT_FALSE(bad.converged());

  std::atomic<bool> cancel{true};
  TLeastSquaresSettings settings;
  settings.cancel = &cancel;
  const TLeastSquaresOutcome cancelled = MinimizeSumOfSquares(Misra1a(), VectorXd{{500, 1e-4}}, settings);
  EXPECT_EQ(cancelled.stop, TLeastSquaresStop::Cancelled);
  EXPECT_EQ(cancelled.z, (VectorXd{{500, 1e-4}}));

  settings.cancel = nullptr;
  settings.maxEvaluations = 3;
  EXPECT_EQ(MinimizeSumOfSquares(Misra1a(), VectorXd{{500, 1e-4}}, settings).stop, TLeastSquaresStop::EvaluationLimit);
}

}  // namespace
}  // namespace tsc
