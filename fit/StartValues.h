// The measured curve on an even temperature grid, for finding peaks and background starts.
#pragma once

#include <span>
#include <vector>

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

}  // namespace tsc
