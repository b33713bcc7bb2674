#include "fit/ParameterMap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

double Sigmoid(double z) { return 1 / (1 + std::exp(-z)); }
double Logit(double p) { return std::log(p / (1 - p)); }

Eigen::Index Index(std::size_t i) { return static_cast<Eigen::Index>(i); }

// The background's part of the model at every T, added to fit, its derivatives into jac.
void AddMappedBackground(const TParameterMap& map, const TNaturalParameters& n, std::span<const double> T,
                         std::span<double> fit, MatrixXd* jac) {
  const std::size_t at = map.backgroundAt();
  for (std::size_t i = 0; i < T.size(); ++i) {
    const Eigen::Index row = Index(i);
    if (map.background == TBackground::Linear) {
      const double A = n.values[at], B = n.values[at + 1];
      fit[i] += A + B * T[i];
      if (jac) {
        (*jac)(row, Index(at)) = 1;
        (*jac)(row, Index(at + 1)) = T[i];
      }
    } else if (map.background == TBackground::Exponential) {
      const double A = n.values[at], Bp = n.values[at + 1], C = n.values[at + 2];
      const double e = std::exp((T[i] - map.hi) / C);
      fit[i] += A + Bp * e;
      if (jac) {
        (*jac)(row, Index(at)) = 1;
        (*jac)(row, Index(at + 1)) = e;
        (*jac)(row, Index(at + 2)) = -Bp * e * (T[i] - map.hi) / (C * C);
      }
    }
  }
}

}  // namespace

TNaturalParameters Decode(const TParameterMap& map, const VectorXd& z) {
  TNaturalParameters n;
  n.model.kinetics = map.kinetics;
  n.model.background = map.background;
  const std::size_t pp = map.perPeak();
  for (std::size_t k = 0; k < map.peaks; ++k) {
    const double* q = z.data() + k * pp;
    TGlowPeak p;
    p.Im = map.scale * std::exp(q[0]);
    p.E = std::exp(q[1]);
    const double f = Sigmoid(q[2]);
    p.Tm = map.lo + (map.hi - map.lo) * f;
    n.values.insert(n.values.end(), {p.Im, p.E, p.Tm});
    n.derivatives.insert(n.derivatives.end(), {p.Im, p.E, (map.hi - map.lo) * f * (1 - f)});
    if (pp == 4) {
      const double g = Sigmoid(q[3]);
      p.b = 1 + g;
      n.values.push_back(p.b);
      n.derivatives.push_back(g * (1 - g));
    }
    n.model.peaks.push_back(p);
  }
  const double* q = z.data() + map.backgroundAt();
  if (map.background == TBackground::Linear) {
    n.values.insert(n.values.end(), {map.scale * q[0], map.scale * q[1] / map.hi});
    n.derivatives.insert(n.derivatives.end(), {map.scale, map.scale / map.hi});
  } else if (map.background == TBackground::Exponential) {
    const double C = std::exp(q[2]);
    n.values.insert(n.values.end(), {map.scale * q[0], map.scale * q[1], C});
    n.derivatives.insert(n.derivatives.end(), {map.scale, map.scale, C});
  }
  return n;
}

VectorXd Encode(const TParameterMap& map, const std::vector<TGlowPeak>& peaks, const std::array<double, 3>& background) {
  VectorXd z(Index(map.size()));
  const std::size_t pp = map.perPeak();
  const double span = map.hi - map.lo;
  for (std::size_t k = 0; k < map.peaks; ++k) {
    const TGlowPeak& p = peaks[k];
    const double f = std::clamp((p.Tm - map.lo) / span, 1e-3, 1 - 1e-3);
    z[Index(k * pp)] = std::log(std::max(p.Im, 1e-6 * map.scale) / map.scale);
    z[Index(k * pp + 1)] = std::log(p.E);
    z[Index(k * pp + 2)] = Logit(f);
    if (pp == 4) z[Index(k * pp + 3)] = Logit(std::clamp(p.b - 1, 0.01, 0.99));
  }
  const Eigen::Index at = Index(map.backgroundAt());
  if (map.background == TBackground::Linear) {
    z[at] = background[0] / map.scale;
    z[at + 1] = background[1] * map.hi / map.scale;
  } else if (map.background == TBackground::Exponential) {
    z[at] = background[0] / map.scale;
    z[at + 1] = background[1] / map.scale;
    z[at + 2] = std::log(background[2]);
  }
  return z;
}

std::array<double, 3> MappedBackground(const TParameterMap& map, const TNaturalParameters& natural) {
  std::array<double, 3> background{0, 0, 1};
  for (std::size_t i = 0; i < BackgroundParameterCount(map.background); ++i)
    background[i] = natural.values[map.backgroundAt() + i];
  return background;
}

TGlowModel ModelOf(const TParameterMap& map, const TNaturalParameters& natural) {
  TGlowModel model = natural.model;
  const std::size_t at = map.backgroundAt();
  if (map.background == TBackground::Linear) {
    model.backgroundParameters = {natural.values[at], natural.values[at + 1], 1};
  } else if (map.background == TBackground::Exponential) {
    const double C = natural.values[at + 2];
    model.backgroundParameters = {natural.values[at], natural.values[at + 1] * std::exp(-map.hi / C), C};
  }
  return model;
}

void EvaluateMapped(const TParameterMap& map, const TNaturalParameters& n, std::span<const double> T,
                    std::span<double> fit, MatrixXd* jac) {
  const std::size_t pp = map.perPeak();
  std::fill(fit.begin(), fit.end(), 0.0);
  double* columns[4] = {};
  for (std::size_t k = 0; k < map.peaks; ++k) {
    const TGlowPeak& p = n.model.peaks[k];
    if (jac)
      for (std::size_t c = 0; c < pp; ++c) columns[c] = jac->col(Index(k * pp + c)).data();
    AddPeakCurve(map.kinetics, p, T, fit, jac ? columns : nullptr);
    // d I / d Im from d I / d ln Im.
    if (jac) jac->col(Index(k * pp)) /= p.Im;
  }
  AddMappedBackground(map, n, T, fit, jac);
}

std::vector<std::size_t> AscendingTmOrder(const TNaturalParameters& natural) {
  std::vector<std::size_t> order(natural.model.peaks.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return natural.model.peaks[a].Tm < natural.model.peaks[b].Tm; });
  return order;
}

TNaturalParameters Reordered(const TParameterMap& map, const TNaturalParameters& natural,
                             const std::vector<std::size_t>& order) {
  TNaturalParameters sorted = natural;
  const std::size_t pp = map.perPeak();
  for (std::size_t k = 0; k < map.peaks; ++k) {
    sorted.model.peaks[k] = natural.model.peaks[order[k]];
    for (std::size_t i = 0; i < pp; ++i) {
      sorted.values[k * pp + i] = natural.values[order[k] * pp + i];
      sorted.derivatives[k * pp + i] = natural.derivatives[order[k] * pp + i];
    }
  }
  return sorted;
}

}  // namespace tsc
