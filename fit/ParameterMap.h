// The parameter map between the model's natural parameters and the unbounded ones the search
// moves, so that positivity and the ranges of Tm and b hold by construction.
//
// Internal parameters per peak: ln(Im/scale), ln E, logit((Tm - lo)/(hi - lo)) and, for general
// order, logit(b - 1); then the background: A/scale and B hi/scale (linear), or A/scale, B'/scale
// and ln C (exponential, written A + B' exp((T - hi)/C), B' = B exp(hi/C), so that B' is of the
// size of the curve whatever C is).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "fit/GlowModel.h"

namespace tsc {

struct TParameterMap {
  TKinetics kinetics = TKinetics::FirstOrder;
  TBackground background = TBackground::None;
  std::size_t peaks = 0;
  double lo = 0, hi = 1;  // the measured temperature range (K)
  double scale = 1;       // the curve's largest |I|
  std::size_t perPeak() const { return PeakParameterCount(kinetics); }
  std::size_t size() const { return peaks * perPeak() + BackgroundParameterCount(background); }
  // The index of the first background parameter.
  std::size_t backgroundAt() const { return peaks * perPeak(); }
};

// The model's natural parameters: per peak Im, E, Tm[, b], then A, B (linear) or A, B', C
// (exponential), and the derivative of each with respect to its internal one (the map's Jacobian,
// which is diagonal).
struct TNaturalParameters {
  TGlowModel model;  // its backgroundParameters are left at their defaults: see ModelOf
  std::vector<double> values, derivatives;
};

// The natural parameters of the internal ones z (size map.size()).
TNaturalParameters Decode(const TParameterMap& map, const Eigen::VectorXd& z);

// The internal parameters of peaks (map.peaks of them) and a background (A, B, C as in
// A + B T or A + B' exp((T - hi)/C)). Values at or beyond a bound are pulled just inside it: Tm a
// thousandth of the range from its ends, b - 1 into [0.01, 0.99], Im at least 1e-6 scale.
Eigen::VectorXd Encode(const TParameterMap& map, const std::vector<TGlowPeak>& peaks,
                       const std::array<double, 3>& background);

// The background (A, B, C) of natural parameters in the map's form, B' given as it is.
std::array<double, 3> MappedBackground(const TParameterMap& map, const TNaturalParameters& natural);

// The whole model of natural parameters, its background in the form A + B T or A + B exp(T/C).
TGlowModel ModelOf(const TParameterMap& map, const TNaturalParameters& natural);

// The model at every T into fit, and with jac (T.size() x map.size()) its derivatives with respect
// to the natural parameters.
void EvaluateMapped(const TParameterMap& map, const TNaturalParameters& natural, std::span<const double> T,
                    std::span<double> fit, Eigen::MatrixXd* jac);

// The order of the peaks by ascending Tm (stable), and the peaks put in such an order, their values
// and derivatives moved with them: peak k of the result is peak order[k] of natural.
std::vector<std::size_t> AscendingTmOrder(const TNaturalParameters& natural);
TNaturalParameters Reordered(const TParameterMap& map, const TNaturalParameters& natural,
                             const std::vector<std::size_t>& order);

}  // namespace tsc
