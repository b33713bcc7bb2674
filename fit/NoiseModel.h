// The noise of a measured curve point by point: counting noise grows with the signal, and a
// detector adds noise of its own, so one figure for the whole curve (from its quiet tails, say)
// takes the counting noise on a peak's top for structure. The peak finder and the peak count both
// ask this one home; a known standard deviation per point (a third column, or √counts) can take
// its place here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fit/Weights.h"

namespace tsc {

// Points each side of a point whose scatter sets its noise.
inline constexpr std::size_t kNoiseHalfWindow = 8;

// The standard deviation of each point's noise (in the caller's order): the local scatter of the
// curve about a smooth, from each point's departure from the line through its neighbours in
// ascending T (rows of one temperature averaged first, so duplicated rows are one point), scaled
// to the noise of one point and taken as the root mean square over kNoiseHalfWindow points either
// side. The departure holds the curve's own curvature too, so a sparse curve gets a larger noise,
// never a smaller one. Never below a tenth of the root mean square over the curve (a tail of
// counts of 0 does not make its points exact), nor below 1e-12 of the largest |I|; all 0 only for
// a curve that is 0 everywhere. Fewer than three temperatures: that floor throughout.
std::vector<double> PointNoise(std::span<const double> T, std::span<const double> I);

// The noise the fit takes each point to have: the weights' σ where they know it (poisson, sigma;
// Weights.h, PointSigma), the estimate above for unit weights. sigma: the column, for sigma weights.
std::vector<double> PointNoise(std::span<const double> T, std::span<const double> I, TWeights weights,
                               std::span<const double> sigma);

// Σ (r_i / σ_i)² of residuals r against the noise σ (equal sizes).
double WeightedSumOfSquares(std::span<const double> residual, std::span<const double> sigma);

}  // namespace tsc
