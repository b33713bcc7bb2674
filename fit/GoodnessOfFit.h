// Figures of a fit's goodness from its residuals: the information criteria, the figure of merit,
// a runs test on the residuals' signs and a test whether their size follows the curve.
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

// Whether the residuals' size follows the fitted curve: the Breusch–Pagan test, half the explained
// sum of squares of the straight line of rᵢ²/σ̂² (σ̂² = mean rᵢ²) over the fitted values,
//   statistic = (Σ (fᵢ - f̄)(rᵢ² - σ̂²))² / (Σ (fᵢ - f̄)² · 2 σ̂⁴),
// which is χ² with one degree of freedom where Gaussian noise has one size everywhere; p is its upper
// tail erfc(√(statistic/2)). (Koenker's studentized form divides by the squares' own spread instead,
// which on counts is itself inflated by the unequal noise and misses it in about one curve of
// eight.) Counts, whose variance grows with the curve, give p far below kSpreadLevel.
inline constexpr double kSpreadLevel = 1e-3;
struct TSpreadTest {
  double statistic = 0;
  double p = 1;
  bool usable = false;  // at least 10 points, and neither the fit nor the squares constant
};
TSpreadTest ResidualSpreadTest(std::span<const double> fitted, std::span<const double> residual);

}  // namespace tsc
