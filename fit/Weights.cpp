#include "fit/Weights.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsc {

std::string_view WeightsName(TWeights weights) {
  switch (weights) {
    case TWeights::Poisson: return "poisson";
    case TWeights::Sigma: return "sigma";
    case TWeights::Unit: break;
  }
  return "unit";
}

std::optional<TWeights> WeightsOfName(std::string_view name) {
  for (TWeights w : {TWeights::Unit, TWeights::Poisson, TWeights::Sigma})
    if (name == WeightsName(w)) return w;
  return std::nullopt;
}

std::string_view ErrorEstimateName(TErrorEstimate errors) {
  switch (errors) {
    case TErrorEstimate::Classic: return "classic";
    case TErrorEstimate::Sandwich: return "sandwich";
    case TErrorEstimate::Automatic: break;
  }
  return "auto";
}

std::optional<TErrorEstimate> ErrorEstimateOfName(std::string_view name) {
  for (TErrorEstimate e : {TErrorEstimate::Automatic, TErrorEstimate::Classic, TErrorEstimate::Sandwich})
    if (name == ErrorEstimateName(e)) return e;
  return std::nullopt;
}

double PointSigma(TWeights weights, double I, double sigma) {
  switch (weights) {
    case TWeights::Poisson: return std::sqrt(std::max(I, 1.0));
    case TWeights::Sigma: return sigma;
    case TWeights::Unit: break;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> InverseSigmas(TWeights weights, std::span<const double> I, std::span<const double> sigma) {
  std::vector<double> w;
  if (weights == TWeights::Unit) return w;
  w.resize(I.size());
  for (std::size_t i = 0; i < I.size(); ++i) w[i] = 1 / PointSigma(weights, I[i], i < sigma.size() ? sigma[i] : 0);
  return w;
}

}  // namespace tsc
