// The weights of a fit's points: each point's standard deviation σᵢ, by which its residual is
// divided, and the way the parameters' errors are estimated from them.
//
//   unit     σ unknown and taken as one for all points: the errors are scaled by the residual
//            variance (the textbook unweighted fit);
//   poisson  the points are counts: σᵢ² = max(Iᵢ, 1) (a count of 0 or below still has the noise of
//            about one count, and its residual must not weigh without bound);
//   sigma    σᵢ given per point (a third column of standard deviations).
// Where σ is known (poisson, sigma) the errors are not scaled by the residual variance, as the
// standard curve-fitting tools do with absolute weights; the reduced χ² then shows whether the
// model and the σ agree (about 1).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tsc {

enum class TWeights { Unit, Poisson, Sigma };

// How the parameters' errors come from the optimum.
//   Classic   the covariance (JᵀWJ)⁻¹, times the residual variance where σ is unknown;
//   Sandwich  the heteroscedasticity-consistent (JᵀWJ)⁻¹ (Σ wᵢ² rᵢ² JᵢᵀJᵢ) (JᵀWJ)⁻¹ n/(n - p) (White's,
//             with MacKinnon and White's correction HC1), right whatever the size of each point's
//             noise, at the price of a noisier estimate;
//   Automatic Classic, except where σ is unknown and the residuals' size plainly follows the curve
//             (GoodnessOfFit.h: ResidualSpreadTest), as with counts fitted with unit weights: there the
//             classic errors are too small on the peaks and too large in the tails, and ±1σ covers the
//             truth far less often than 68 %.
enum class TErrorEstimate { Automatic, Classic, Sandwich };

// The names the command line and the reports use: "unit", "poisson", "sigma"; "auto", "classic",
// "sandwich".
std::string_view WeightsName(TWeights weights);
std::optional<TWeights> WeightsOfName(std::string_view name);
std::string_view ErrorEstimateName(TErrorEstimate errors);
std::optional<TErrorEstimate> ErrorEstimateOfName(std::string_view name);

// The standard deviation of one point of intensity I, given σ (used by sigma only): sqrt(max(I, 1))
// for poisson, σ for sigma, NaN for unit (unknown). The one rule every part of the fit that needs a
// point's noise takes it from.
double PointSigma(TWeights weights, double I, double sigma);

// 1/σᵢ of every point (sigma: one σ per point, in I's order); empty for unit weights.
std::vector<double> InverseSigmas(TWeights weights, std::span<const double> I, std::span<const double> sigma);

}  // namespace tsc
