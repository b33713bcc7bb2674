// What the analyses of measured curves share: the check of a curve, the background taken off it,
// the integral of the current over the temperature, the prominent maxima and the refined top of a
// peak.
//
// Units throughout analysis/: T in K, I in A (any unit where only ln I or a ratio matters), the
// heating rate β in K/s, energies in eV, frequency factors s in 1/s, relaxation times τ in s,
// charges in C. k is CODATA's (kCodataBoltzmannEv, eV/K).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "calc/CurvePoint.h"
#include "calc/Notice.h"
#include "calc/PhysicalConstants.h"

namespace tsc {

// An input no analysis can use: too few points, temperatures not rising, a value not finite, a
// range with too few points. The message says which.
class EAnalysisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EAnalysisError unless there are at least minPoints points, every T positive, finite and
// larger than the one before, and every I finite.
void CheckCurve(std::span<const TCurvePoint> points, std::size_t minPoints);

// A background taken off a curve before an analysis: a constant (in the unit of I), and a measured
// background curve (strictly rising T) interpolated linearly at the curve's temperatures; beyond the
// background curve's ends its end values are held, with the notice "background_extrapolated".
struct TCurveBackground {
  double constant = 0;
  std::vector<TCurvePoint> curve;
};
std::vector<TCurvePoint> SubtractBackground(std::span<const TCurvePoint> points, const TCurveBackground& background,
                                            TNotices& notices);

// ∫ from T_i to the last point of I dT for every point i (so the last is 0), by the trapezoid rule
// with the end correction of Euler–Maclaurin, −h²/12 (I'(b) − I'(a)) per interval (the integral of
// the cubic Hermite interpolant), the slopes from the cubic through four neighbouring points: fourth
// order on a smooth curve, exact for a cubic on any grid.
std::vector<double> RemainingIntegrals(std::span<const TCurvePoint> points);
// The plain trapezoid sum ∫ I dT over all points (the lower-order rule, for an error estimate).
double TrapezoidIntegral(std::span<const TCurvePoint> points);

// The indices of the maxima whose prominence (the height above the higher of the two lowest points
// between it and a higher point, or the curve's end, on each side) is at least minProminence times
// the range of I, in rising T. The first and last points are never maxima.
//   {0, 1, 0, 3, 0} with 0.1 gives {1, 3}; with 0.5 only {3}.
inline constexpr double kDefaultProminence = 0.05;
std::vector<std::size_t> ProminentMaxima(std::span<const TCurvePoint> points, double minProminence = kDefaultProminence);
// The index of the largest I (the first of equals).
std::size_t LargestPoint(std::span<const TCurvePoint> points);

// The top of a peak refined from the points around the grid maximum at `index`: a least-squares
// polynomial of ln I against T (quartic from seven points, cubic from five, else a parabola) over the
// contiguous points holding at least kTopFraction of the grid maximum, at least two on each side; T
// and I at its vertex. On a first-order peak (E 1 eV, s 1e12 /s) on a 1 K grid the vertex lies within
// 1 mK of the true Tm, where the parabola through three points is 0.1-0.5 K off. Nothing when the
// index is an end, a point used is not positive, or the vertex is not a maximum between the points
// used.
inline constexpr double kTopFraction = 0.9;
std::optional<TCurvePoint> RefinePeakTop(std::span<const TCurvePoint> points, std::size_t index);

// A number as a person reads it in a notice (6 significant digits).
std::string Readable(double x);

}  // namespace tsc
