// Figures of a fit's goodness from its residuals: the information criteria, the figure of merit
// and a runs test on the residuals' signs.
#pragma once

#include <cstddef>
#include <span>

namespace tsc {

// Akaike's and the Bayesian information criterion of n points fitted with k parameters at a sum of
// squares ssr, for Gaussian errors of unknown, equal variance, up to a constant of n alone:
//   AIC = n ln(ssr/n) + 2k,   BIC = n ln(ssr/n) + k ln n.
// n 100, ssr 100, k 3 gives AIC 6 and BIC 3 ln 100.
double Aic(std::size_t n, double ssr, std::size_t k);
double Bic(std::size_t n, double ssr, std::size_t k);

// The figure of merit Σ|residual| / Σ fit × 100 (%); infinite where Σ fit is not above 0.
double FigureOfMerit(std::span<const double> fitted, std::span<const double> residual);

// The Wald–Wolfowitz runs test on the signs of the residuals in ascending T (ties in the given
// order), zeros left out.
struct TRunsTest {
  double plus = 0, minus = 0;  // residuals above and below 0
  double runs = 0;             // runs of one sign
  double expected = 0;         // the runs expected of random signs, 2 plus minus / n + 1
  double z = 0;                // (runs - expected) / σ; 0 where σ is 0
  bool usable = false;         // both signs present and more than 10 of them
};
TRunsTest RunsOfResiduals(std::span<const double> T, std::span<const double> residual);

}  // namespace tsc
