// The uncertainty stage on its own: the covariance on a problem with certified answers, the cases
// where it cannot be estimated, and the delta method against derivatives by hand.
#include "fit/Uncertainty.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "calc/PhysicalConstants.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;

// NIST StRD nonlinear regression, dataset Misra1a (lower difficulty): y = b1 (1 - exp(-b2 x)),
// 14 observations. The certified estimates, standard deviations and residual sum of squares as
// NIST publishes them.
constexpr double kMisraX[] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                              378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
constexpr double kMisraY[] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                              44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
constexpr double kB1 = 2.3894212918E+02, kB2 = 5.5015643181E-04;
constexpr double kSdB1 = 2.7070075241E+00, kSdB2 = 7.2668688436E-06;
constexpr double kResidualSumOfSquares = 1.2455138894E-01;

TEST(Uncertainty, CertifiedMisra1aErrors) {
  MatrixXd J(14, 2);
  double ssr = 0;
  for (int i = 0; i < 14; ++i) {
    const double e = std::exp(-kB2 * kMisraX[i]);
    J(i, 0) = 1 - e;
    J(i, 1) = kB1 * kMisraX[i] * e;
    const double r = kMisraY[i] - kB1 * (1 - e);
    ssr += r * r;
  }
  ASSERT_NEAR(ssr / kResidualSumOfSquares, 1, 1e-8);
  const TCovariance cov = EstimateCovariance(J, ssr);
  ASSERT_TRUE(cov.determined) << cov.why;
  EXPECT_NEAR(cov.error(0) / kSdB1, 1, 1e-7);
  EXPECT_NEAR(cov.error(1) / kSdB2, 1, 1e-7);
  const auto correlation = Correlation(cov);
  EXPECT_NEAR(correlation[0][0], 1, 1e-15);
  EXPECT_NEAR(correlation[0][1], correlation[1][0], 1e-15);
  EXPECT_LT(std::fabs(correlation[0][1]), 1);
}

// The sandwich of a line through the origin, y = b x, by hand: JᵀJ = Σ x², meat = Σ x² r², so
// var b = Σ x² r² / (Σ x²)² · n/(n - 1) (HC1); for a constant (J = 1) it is Σ r²/(n (n - 1)), the
// classic variance of a mean.
TEST(Uncertainty, SandwichOfOneParameterByHand) {
  const double x[] = {1, 2, 3, 4, 5}, r[] = {0.5, -1, 2, -0.25, 1.5};
  MatrixXd J(5, 1), ones = MatrixXd::Ones(5, 1), meat(1, 1), meatOfMean(1, 1);
  double sxx = 0, sxxrr = 0, srr = 0;
  for (int i = 0; i < 5; ++i) {
    J(i, 0) = x[i];
    sxx += x[i] * x[i];
    sxxrr += x[i] * x[i] * r[i] * r[i];
    srr += r[i] * r[i];
  }
  meat(0, 0) = sxxrr;
  meatOfMean(0, 0) = srr;
  const TCovariance line = SandwichCovariance(J.transpose() * J, meat, 5);
  ASSERT_TRUE(line.determined) << line.why;
  EXPECT_NEAR(line.matrix(0, 0), sxxrr / (sxx * sxx) * 5 / 4, 1e-15);
  const TCovariance mean = SandwichCovariance(ones.transpose() * ones, meatOfMean, 5);
  ASSERT_TRUE(mean.determined) << mean.why;
  EXPECT_NEAR(mean.matrix(0, 0), srr / 20, 1e-15);
  EXPECT_NEAR(EstimateCovariance(ones, srr).matrix(0, 0), srr / 20, 1e-15);
}

// Two peaks in one place, a parameter without effect, too few points and a non-finite Jacobian: no
// covariance, and a reason.
TEST(Uncertainty, SingularOrNonFiniteJacobianIsUndetermined) {
  MatrixXd base(6, 3);
  base << 1, 2, 0.5, 2, 1, 0.25, 3, 0, 1, 4, 1, 2, 5, 2, 1, 6, 3, 0.5;
  MatrixXd identical = base;
  identical.col(2) = identical.col(0);
  MatrixXd proportional = base;
  proportional.col(2) = 1e-3 * proportional.col(1);
  MatrixXd withoutEffect = base;
  withoutEffect.col(1).setZero();
  MatrixXd notFinite = base;
  notFinite(3, 1) = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    MatrixXd J;
    double ssr;
  } cases[] = {
      {"two identical columns", identical, 1},
      {"proportional columns", proportional, 1},
      {"a column of zeros", withoutEffect, 1},
      {"a derivative not finite", notFinite, 1},
      {"sum of squares not finite", base, std::numeric_limits<double>::quiet_NaN()},
      {"no more points than parameters", base.topRows(3), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TCovariance cov = EstimateCovariance(c.J, c.ssr);
    EXPECT_FALSE(cov.determined);
    EXPECT_FALSE(cov.why.empty());
  }
  EXPECT_TRUE(EstimateCovariance(base, 1).determined);
}

// s = β (E/(k Tm²)) exp(E/(k Tm)) by hand: ds/dE = s (1/E + 1/(k Tm)), ds/dTm = -s (2 + E/(k Tm))/Tm,
// and σ² = gᵀ Σ g over the peak's block; area and n0 are proportional to Im, so an error of Im
// alone carries over in proportion.
TEST(Uncertainty, DeltaMethodMatchesDerivativesByHand) {
  const TGlowPeak p{2.0, 0.9, 380};
  const double beta = 2;
  const double kEv = kBoltzmann / kElementaryCharge;
  const double s = beta * p.E / (kEv * p.Tm * p.Tm) * std::exp(p.E / (kEv * p.Tm));
  const double dE = s * (1 / p.E + 1 / (kEv * p.Tm));
  const double dTm = -s * (2 + p.E / (kEv * p.Tm)) / p.Tm;
  // A covariance over (other, Im, E, Tm): the peak's block starts at 1.
  MatrixXd cov = MatrixXd::Zero(4, 4);
  cov(0, 0) = 5;
  cov(1, 1) = 0.01;
  cov(2, 2) = 4e-6;
  cov(3, 3) = 0.04;
  cov(2, 3) = cov(3, 2) = 2e-4;
  const TDerivedErrors d = PeakTrapErrors(TKinetics::FirstOrder, p, beta, cov, 1);
  EXPECT_NEAR(d.value.s / s, 1, 1e-12);
  const double varS = dE * dE * cov(2, 2) + 2 * dE * dTm * cov(2, 3) + dTm * dTm * cov(3, 3);
  EXPECT_NEAR(d.s / std::sqrt(varS), 1, 1e-5);

  MatrixXd imOnly = MatrixXd::Zero(4, 4);
  imOnly(1, 1) = 0.01;
  const TDerivedErrors a = PeakTrapErrors(TKinetics::FirstOrder, p, beta, imOnly, 1);
  EXPECT_NEAR(a.s, 0, 1e-9 * s);
  EXPECT_NEAR(a.area / (a.value.area * 0.1 / p.Im), 1, 1e-6);
  EXPECT_NEAR(a.n0 / (a.value.n0 * 0.1 / p.Im), 1, 1e-6);
}

// B = B' exp(-hi/C): dB/dB' = exp(-hi/C), dB/dC = B' exp(-hi/C) hi/C².
TEST(Uncertainty, ExponentialBackgroundB) {
  const double Bp = 0.3, C = 40, hi = 450;
  MatrixXd cov(2, 2);
  cov << 1e-4, 3e-4, 3e-4, 4;
  const double f = std::exp(-hi / C);
  const double gB = f, gC = Bp * f * hi / (C * C);
  const double want = std::sqrt(gB * gB * cov(0, 0) + 2 * gB * gC * cov(0, 1) + gC * gC * cov(1, 1));
  EXPECT_NEAR(ExponentialBackgroundBError(Bp, C, hi, cov, 0) / want, 1, 1e-12);
}

}  // namespace
}  // namespace tsc
