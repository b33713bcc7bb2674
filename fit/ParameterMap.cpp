#include "fit/ParameterMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

double Sigmoid(double z) { return 1 / (1 + std::exp(-z)); }
double Logit(double p) { return std::log(p / (1 - p)); }

Eigen::Index Index(std::size_t i) { return static_cast<Eigen::Index>(i); }

// The size of one step of internal parameter i (see ParameterMap.h).
double Unit(const TParameterMap& map, std::size_t i) {
  if (i < map.backgroundAt()) return i % map.perPeak() == 0 ? map.scale : 1;
  const std::size_t j = i - map.backgroundAt();
  if (j == 0) return map.scale;
  if (j == 1) return map.background == TBackground::Linear ? map.scale / map.hi : map.scale;
  return 1;
}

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

std::size_t TParameterMap::size() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < fullSize(); ++i) n += !fixed(i);
  return n;
}

const TParameterConstraint* TParameterMap::constraint(std::size_t i) const {
  if (i >= backgroundAt()) {
    const std::size_t j = i - backgroundAt();
    if (j == 1 && background == TBackground::Exponential) return nullptr;
    return j == 0 ? &backgroundConstraints.A : j == 1 ? &backgroundConstraints.B : &backgroundConstraints.C;
  }
  if (i / perPeak() >= constraints.size()) return nullptr;
  return PeakConstraint(constraints[i / perPeak()], KineticsInfo(kinetics).parameterNames[i % perPeak()]);
}

bool TParameterMap::fixed(std::size_t i) const {
  const TParameterConstraint* c = constraint(i);
  return c && c->fixed;
}

TRange ParameterRange(const TParameterMap& map, std::size_t i) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const TParameterConstraint* c = map.constraint(i);
  const auto bounded = [&](double lo, double hi) {
    if (c && c->min) lo = std::max(lo, *c->min);
    if (c && c->max) hi = std::min(hi, *c->max);
    return TRange{lo, hi};
  };
  if (i >= map.backgroundAt()) {
    const bool C = map.background == TBackground::Exponential && i == map.backgroundAt() + 2;
    return bounded(C ? 0 : -inf, inf);
  }
  switch (i % map.perPeak()) {
    case 0: return bounded(0, inf);
    case 1: {
      // A peak's own E bounds replace the default ones (so that they can widen them).
      const double lo = c && c->min ? *c->min : map.minE, hi = c && c->max ? *c->max : map.maxE;
      return {std::max(lo, 0.0), hi};
    }
    case 2: return bounded(map.lo * (1 - kTmMargin), map.hi * (1 + kTmMargin));
    default: return bounded(KineticsInfo(map.kinetics).shapeLo, KineticsInfo(map.kinetics).shapeHi);
  }
}

std::vector<std::size_t> FreeIndices(const TParameterMap& map) {
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < map.fullSize(); ++i)
    if (!map.fixed(i)) free.push_back(i);
  return free;
}

TBoundState BoundState(const TParameterMap& map, std::size_t i, double v) {
  const TRange r = ParameterRange(map, i);
  if (map.fixed(i)) return TBoundState::Inside;
  // Two bounds: a fraction of the distance between them; one bound other than 0: of the bound.
  const double span = std::isfinite(r.hi - r.lo) ? r.hi - r.lo : std::numeric_limits<double>::quiet_NaN();
  const auto near = [&](double bound) {
    const double margin = kAtBoundMargin * (std::isfinite(span) ? span : std::fabs(bound));
    return std::isfinite(bound) && (std::isfinite(span) || bound != 0) && std::fabs(v - bound) <= margin;
  };
  if (near(r.lo)) return TBoundState::AtLower;
  if (near(r.hi)) return TBoundState::AtUpper;
  return TBoundState::Inside;
}

TNaturalParameters Decode(const TParameterMap& map, const VectorXd& z) {
  TNaturalParameters n;
  n.model.kinetics = map.kinetics;
  n.model.background = map.background;
  Eigen::Index at = 0;
  for (std::size_t i = 0; i < map.fullSize(); ++i) {
    if (map.fixed(i)) {
      n.values.push_back(*map.constraint(i)->fixed);
      n.derivatives.push_back(0);
      continue;
    }
    const TRange r = ParameterRange(map, i);
    const double u = Unit(map, i), q = z[at++];
    if (std::isfinite(r.lo) && std::isfinite(r.hi)) {
      const double f = Sigmoid(q);
      n.values.push_back(r.lo + (r.hi - r.lo) * f);
      n.derivatives.push_back((r.hi - r.lo) * f * (1 - f));
    } else if (std::isfinite(r.lo) || std::isfinite(r.hi)) {
      const double e = u * std::exp(q);
      n.values.push_back(std::isfinite(r.lo) ? r.lo + e : r.hi - e);
      n.derivatives.push_back(std::isfinite(r.lo) ? e : -e);
    } else {
      n.values.push_back(u * q);
      n.derivatives.push_back(u);
    }
  }
  const std::size_t pp = map.perPeak();
  for (std::size_t k = 0; k < map.peaks; ++k) {
    const double* v = n.values.data() + k * pp;
    n.model.peaks.push_back({v[0], v[1], v[2], pp == 4 ? v[3] : 2.0});
  }
  return n;
}

VectorXd Encode(const TParameterMap& map, const std::vector<TGlowPeak>& peaks, const std::array<double, 3>& background) {
  VectorXd z(Index(map.size()));
  const std::size_t pp = map.perPeak();
  Eigen::Index at = 0;
  for (std::size_t i = 0; i < map.fullSize(); ++i) {
    if (map.fixed(i)) continue;
    double v = 0;
    if (i < map.backgroundAt()) {
      const TGlowPeak& p = peaks[i / pp];
      const double of[4] = {p.Im, p.E, p.Tm, p.b};
      v = of[i % pp];
    } else {
      v = background[i - map.backgroundAt()];
      // The linear background's B is moved as B hi/scale: its unit is scale/hi.
    }
    const TRange r = ParameterRange(map, i);
    const double u = Unit(map, i);
    if (std::isfinite(r.lo) && std::isfinite(r.hi)) {
      // A start beyond a user's bound goes a tenth of the range inside, where the logistic still
      // moves: at a thousandth it is so flat that the search may stay at the bound.
      const TParameterConstraint* c = map.constraint(i);
      const double pull = c && (c->min || c->max) ? 0.1 : i < map.backgroundAt() && i % pp == 3 ? 0.01 : 1e-3;
      z[at++] = Logit(std::clamp((v - r.lo) / (r.hi - r.lo), pull, 1 - pull));
    } else if (std::isfinite(r.lo)) {
      z[at++] = std::log(std::max(v - r.lo, 1e-6 * u) / u);
    } else if (std::isfinite(r.hi)) {
      z[at++] = std::log(std::max(r.hi - v, 1e-6 * u) / u);
    } else {
      z[at++] = v / u;
    }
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
