// The automatic start of a fit: the measured curve on an even temperature grid, and the peaks found
// on it.
#pragma once

#include <span>
#include <vector>

#include "fit/GlowFit.h"
#include "fit/GlowModel.h"

namespace tsc {

struct TEvenCurve {
  double lo = 0, hi = 0, h = 0;  // first and last temperature, step (K)
  std::vector<double> y;         // the curve less the background estimate, linearly interpolated
  // The background estimate at lo and hi (a line; 0 without a background).
  double backgroundAtLo = 0, backgroundAtHi = 0;
};

// 64 to 4096 points (as many as the curve has within that), sorted by T; empty when the curve has
// fewer than two points or no spread in T.
TEvenCurve MakeEvenCurve(std::span<const double> T, std::span<const double> I, TBackground background);

// The automatic starting peaks for T, I (sorted by T inside): smoothing and the second derivative,
// E from Chen's peak-shape formulas where a peak's half-maximum points are its own, otherwise from
// the curvature at the peak. As many as options.peakAt or options.peakCount ask for, otherwise the
// peaks that stand out of the noise (no more than the points can determine). Empty when no peak
// stands out of the noise.
std::vector<TGlowPeak> FindStartingPeaks(std::span<const double> T, std::span<const double> I,
                                         const TFitOptions& options);

}  // namespace tsc
