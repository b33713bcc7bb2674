// The parameter map between the model's natural parameters and the unbounded ones the search
// moves, so that positivity, the bounds and the fixed values hold by construction.
//
// The natural parameters per peak: Im, E, Tm[, b, R or w]; then the background: A, B (linear) or A, B', C
// (exponential, written A + B' exp((T - hi)/C), B' = B exp(hi/C), so that B' is of the size of the
// curve whatever C is). Each has a range (ParameterRange); a parameter between two bounds is moved
// as logit((v - lo)/(hi - lo)), one above a lower bound as ln((v - lo)/unit), one below an upper
// bound as ln((hi - v)/unit), an unbounded one as v/unit (unit: scale for Im, A, B', scale/hi for
// B, 1 otherwise). Without constraints that is ln(Im/scale), logit of E in 0.05–5 eV, logit of Tm
// in the measured range widened by kTmMargin, the logit of the fourth parameter in its range of
// KineticsTable (b in 1–2, or 1–3 solved exactly; R in 0–10; a width in 0–1 eV, so that a width
// that vanishes ends at its bound, marked, rather than leaving the covariance singular), A/scale,
// B hi/scale, B'/scale, ln C.
// Fixed parameters are not moved: the internal vector holds the free ones alone, in order.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "fit/Constraints.h"
#include "fit/GlowModel.h"

namespace tsc {

// The range of Tm reaches this fraction of the first (last) measured temperature below (above)
// the measured range, so that a peak whose maximum lies just outside the data, its rise or fall
// measured, can still be fitted (about half a peak's width at 300 K and 1 eV).
inline constexpr double kTmMargin = 0.03;

struct TParameterMap {
  TKinetics kinetics = TKinetics::FirstOrder;
  TBackground background = TBackground::None;
  std::size_t peaks = 0;
  double lo = 0, hi = 1;  // the measured temperature range (K)
  double scale = 1;       // the curve's largest |I|
  // Peak k's constraints (in the order of the peaks given to Encode); peaks beyond have none.
  std::vector<TPeakConstraints> constraints = {};
  TBackgroundConstraints backgroundConstraints = {};
  double minE = kDefaultMinE, maxE = kDefaultMaxE;  // E's range where a peak's constraints set none
  std::size_t perPeak() const { return PeakParameterCount(kinetics); }
  // All natural parameters, fixed ones included.
  std::size_t fullSize() const { return peaks * perPeak() + BackgroundParameterCount(background); }
  // The free ones: the size of the internal vector.
  std::size_t size() const;
  // The index of the first background parameter.
  std::size_t backgroundAt() const { return peaks * perPeak(); }
  // The constraint of natural parameter i, or nullptr (the exponential background's B' has none).
  const TParameterConstraint* constraint(std::size_t i) const;
  bool fixed(std::size_t i) const;
};

// The bounds of natural parameter i (infinite where it has none).
struct TRange {
  double lo, hi;
};
TRange ParameterRange(const TParameterMap& map, std::size_t i);

// The natural indices of the free parameters, ascending.
std::vector<std::size_t> FreeIndices(const TParameterMap& map);

// Where value v of natural parameter i lies against its bounds (kAtBoundMargin).
TBoundState BoundState(const TParameterMap& map, std::size_t i, double v);

// The model's natural parameters: per peak Im, E, Tm[, b], then A, B (linear) or A, B', C
// (exponential), and the derivative of each with respect to its internal one (the map's Jacobian,
// which is diagonal).
struct TNaturalParameters {
  TGlowModel model;  // its backgroundParameters are left at their defaults: see ModelOf
  std::vector<double> values, derivatives;
};

// The natural parameters (all map.fullSize(), fixed ones at their values with derivative 0) of the
// internal ones z (size map.size()).
TNaturalParameters Decode(const TParameterMap& map, const Eigen::VectorXd& z);

// The internal parameters of peaks (map.peaks of them) and a background (A, B, C as in
// A + B T or A + B' exp((T - hi)/C)). Values at or beyond a bound are pulled just inside it: Tm a
// thousandth of the range from its ends (b a hundredth, a user's bounds a tenth), one-sided ones at
// least 1e-6 unit inside.
Eigen::VectorXd Encode(const TParameterMap& map, const std::vector<TGlowPeak>& peaks,
                       const std::array<double, 3>& background);

// The background (A, B, C) of natural parameters in the map's form, B' given as it is.
std::array<double, 3> MappedBackground(const TParameterMap& map, const TNaturalParameters& natural);

// The whole model of natural parameters, its background in the form A + B T or A + B exp(T/C).
TGlowModel ModelOf(const TParameterMap& map, const TNaturalParameters& natural);

// The model at every T into fit, and with jac (T.size() x map.fullSize()) its derivatives with respect
// to the natural parameters.
void EvaluateMapped(const TParameterMap& map, const TNaturalParameters& natural, std::span<const double> T,
                    std::span<double> fit, Eigen::MatrixXd* jac);

// The order of the peaks by ascending Tm (stable), and the peaks put in such an order, their values
// and derivatives moved with them: peak k of the result is peak order[k] of natural.
std::vector<std::size_t> AscendingTmOrder(const TNaturalParameters& natural);
TNaturalParameters Reordered(const TParameterMap& map, const TNaturalParameters& natural,
                             const std::vector<std::size_t>& order);

}  // namespace tsc
