#include "models/RateEquations.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <boost/numeric/odeint/integrate/integrate_times.hpp>
#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include "calc/PhysicalConstants.h"
#include "models/StiffSolver.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

namespace odeint = boost::numeric::odeint;

// The absolute tolerance is this part of the relative one, in units of the largest concentration:
// the free electrons, often 1e-9 of the traps' electrons or less, keep their relative accuracy.
constexpr double kAbsoluteShare = 1e-12;

// The model in units of a reference concentration (the largest of the N and m(0)), so that the
// state is of order 1: y = n/nRef, and each coefficient A becomes a = A nRef (s⁻¹).
struct TScaled {
  double nRef = 1;
  std::vector<double> N, n0, E, s, a;
  double Nd = 0, nd0 = 0, ad = 0, am = 0, nc0 = 0;
  std::size_t k = 0;  // traps; the state is y_0..y_{k-1}, y_d, y_m, y_c
  explicit TScaled(const TRateModel& model);
  std::size_t Deep() const { return k; }
  std::size_t Holes() const { return k + 1; }
  std::size_t Free() const { return k + 2; }
};

TScaled::TScaled(const TRateModel& model) : k(model.traps.size()) {
  double m0 = model.freeElectrons + model.deep.n0;
  for (const TTrapLevel& t : model.traps) m0 += t.n0;
  nRef = std::max(m0, model.deep.N);
  for (const TTrapLevel& t : model.traps) nRef = std::max(nRef, t.N);
  for (const TTrapLevel& t : model.traps) {
    N.push_back(t.N / nRef), n0.push_back(t.n0 / nRef), E.push_back(t.E), s.push_back(t.s);
    a.push_back(t.retrapping * nRef);
  }
  Nd = model.deep.N / nRef, nd0 = model.deep.n0 / nRef, ad = model.deep.capture * nRef;
  am = model.recombination * nRef, nc0 = model.freeElectrons / nRef;
}

// One segment of the heating program: T = T0 + rate (t - t0).
struct TSegmentClock {
  double t0, T0, rate;
  double At(double t) const { return T0 + rate * (t - t0); }
};

// Release rates s_i exp(-E_i/kT) and their derivatives in t (through T) for the traps.
void ReleaseRates(const TScaled& p, const TSegmentClock& clock, double t, std::vector<double>& rate,
                  std::vector<double>* dRate) {
  const double T = clock.At(t), k = BoltzmannEv();
  for (std::size_t i = 0; i < p.k; ++i) {
    rate[i] = p.s[i] * std::exp(-p.E[i] / (k * T));
    if (dRate) (*dRate)[i] = rate[i] * p.E[i] / (k * T * T) * clock.rate;
  }
}

// The full system's right-hand side.
struct TFullSystem {
  const TScaled& p;
  TSegmentClock clock;
  mutable std::vector<double> rate;
  void operator()(const double* y, double* dydt, double t) const {
    ReleaseRates(p, clock, t, rate, nullptr);
    const double yc = y[p.Free()];
    double toFree = 0;
    for (std::size_t i = 0; i < p.k; ++i) {
      dydt[i] = -rate[i] * y[i] + p.a[i] * (p.N[i] - y[i]) * yc;
      toFree -= dydt[i];
    }
    dydt[p.Deep()] = p.ad * (p.Nd - y[p.Deep()]) * yc;
    dydt[p.Holes()] = -p.am * y[p.Holes()] * yc;
    dydt[p.Free()] = toFree - dydt[p.Deep()] + dydt[p.Holes()];
  }
};

// Its Jacobian (row-major, zeroed before) and the derivative in t (through the temperature).
struct TFullJacobian {
  const TScaled& p;
  TSegmentClock clock;
  mutable std::vector<double> rate, dRate;
  void operator()(const double* y, double* matrix, double t, double* dfdt) const {
    ReleaseRates(p, clock, t, rate, &dRate);
    const std::size_t d = p.Deep(), h = p.Holes(), c = p.Free(), size = p.k + 3;
    auto J = [&](std::size_t i, std::size_t j) -> double& { return matrix[i * size + j]; };
    const double yc = y[c];
    for (std::size_t i = 0; i < p.k; ++i) {
      J(i, i) = -rate[i] - p.a[i] * yc;
      J(i, c) = p.a[i] * (p.N[i] - y[i]);
      J(c, i) = -J(i, i);
      J(c, c) -= J(i, c);
      dfdt[i] = -dRate[i] * y[i];
      dfdt[c] += dRate[i] * y[i];
    }
    J(d, d) = -p.ad * yc, J(d, c) = p.ad * (p.Nd - y[d]);
    J(h, h) = -p.am * yc, J(h, c) = -p.am * y[h];
    J(c, d) = -J(d, d), J(c, h) = J(h, h);
    J(c, c) += -J(d, c) + J(h, c);
  }
};

// The free electrons in quasi-equilibrium for the trapped ones (y_c is not used).
template <class State>
double QuasiFree(const TScaled& p, const State& y, const std::vector<double>& rate) {
  double released = 0, capture = p.ad * (p.Nd - y[p.Deep()]) + p.am * y[p.Holes()];
  for (std::size_t i = 0; i < p.k; ++i) {
    released += rate[i] * y[i];
    capture += p.a[i] * (p.N[i] - y[i]);
  }
  return capture > 0 ? released / capture : 0.0;
}

// The quasi-equilibrium system: the state without y_c (which stays in place, unused).
struct TQuasiSystem {
  const TScaled& p;
  TSegmentClock clock;
  mutable std::vector<double> rate;
  void operator()(const std::vector<double>& y, std::vector<double>& dydt, double t) const {
    ReleaseRates(p, clock, t, rate, nullptr);
    const double yc = QuasiFree(p, y, rate);
    for (std::size_t i = 0; i < p.k; ++i) dydt[i] = -rate[i] * y[i] + p.a[i] * (p.N[i] - y[i]) * yc;
    dydt[p.Deep()] = p.ad * (p.Nd - y[p.Deep()]) * yc;
    dydt[p.Holes()] = -p.am * y[p.Holes()] * yc;
    dydt[p.Free()] = 0;
  }
};

}  // namespace

namespace {

// Writes one point of the state into the result.
struct TRecorder {
  const TRateModel& model;
  const TScaled& p;
  TSimulation& out;
  double m0;
  template <class State>
  void Record(const State& y, double t, double T, double yc) {
    const double n = p.nRef;
    double charge = y[p.Holes()] - yc - y[p.Deep()];
    for (std::size_t i = 0; i < p.k; ++i) {
      out.n[i].push_back(y[i] * n);
      charge -= y[i];
    }
    const TCurrentCell& cell = model.cell;
    const double mobility = cell.mobility * std::pow(T / cell.referenceTemperature, cell.mobilityExponent);
    out.t.push_back(t), out.T.push_back(T);
    out.nc.push_back(yc * n), out.m.push_back(y[p.Holes()] * n), out.deep.push_back(y[p.Deep()] * n);
    out.luminescence.push_back(p.am * y[p.Holes()] * yc * n);
    out.current.push_back(kCodataElementaryCharge * mobility * yc * n * cell.field * cell.area);
    out.chargeError = std::max(out.chargeError, std::abs(charge) * n / m0);
  }
};

// The times of one segment [t0, t1] handed to the solver: t0, the requested ones up to t1, t1,
// each once (a dense-output stepper cannot be asked for its start twice); `record` says how many
// requested points each stands for.
struct TSegmentTimes {
  std::vector<double> times;
  std::vector<int> record;
};
TSegmentTimes TimesOf(double t0, double t1, bool last, std::span<const double> requested, std::size_t& next) {
  TSegmentTimes s;
  s.times.push_back(t0), s.record.push_back(0);
  while (next < requested.size() && (requested[next] <= t1 || last)) {
    const double t = std::min(std::max(requested[next++], t0), t1);
    if (t == s.times.back()) {
      ++s.record.back();
    } else {
      s.times.push_back(t), s.record.push_back(1);
    }
  }
  if (s.times.back() != t1) s.times.push_back(t1), s.record.push_back(0);
  return s;
}

// One segment of the full system by Rosenbrock4; y is the state at t0 on entry and at t1 on exit.
std::size_t FullSegment(const TRateModel& model, const TScaled& p, const TSegmentClock& clock,
                        const TSegmentTimes& times, std::vector<double>& y, TRecorder& recorder) {
  const double rel = model.tolerance, abs = model.tolerance * kAbsoluteShare;
  TFullSystem system{p, clock, std::vector<double>(p.k)};
  TFullJacobian jacobian{p, clock, std::vector<double>(p.k), std::vector<double>(p.k)};
  TStiffProblem problem{p.k + 3, std::ref(system), std::ref(jacobian)};
  auto observe = [&](const double* state, std::size_t index) {
    const double t = times.times[index];
    for (int i = 0; i < times.record[index]; ++i) recorder.Record(state, t, clock.At(t), state[p.Free()]);
  };
  const double dt = std::max(1e-12, 1e-9 * (times.times.back() - times.times.front()));
  return RosenbrockTimes(problem, y, times.times, abs, rel, dt, observe);
}

// The full system by Dormand–Prince 5(4), for comparison.
std::size_t ExplicitSegment(const TRateModel& model, const TScaled& p, const TSegmentClock& clock,
                            const TSegmentTimes& times, std::vector<double>& y, TRecorder& recorder) {
  const double rel = model.tolerance, abs = model.tolerance * kAbsoluteShare;
  auto stepper = odeint::make_dense_output(abs, rel, odeint::runge_kutta_dopri5<std::vector<double>>());
  TFullSystem full{p, clock, std::vector<double>(p.k)};
  auto system = [&](const std::vector<double>& state, std::vector<double>& dydt, double t) {
    full(state.data(), dydt.data(), t);
  };
  std::size_t index = 0;
  auto observe = [&](const std::vector<double>& state, double t) {
    for (int i = 0; i < times.record[index]; ++i) recorder.Record(state, t, clock.At(t), state[p.Free()]);
    ++index;
  };
  const double dt = std::max(1e-12, 1e-9 * (times.times.back() - times.times.front()));
  return odeint::integrate_times(stepper, system, y, times.times.begin(), times.times.end(), dt, observe);
}

// The same in quasi-equilibrium by Dormand–Prince 5(4).
std::size_t QuasiSegment(const TRateModel& model, const TScaled& p, const TSegmentClock& clock,
                         const TSegmentTimes& times, std::vector<double>& y, TRecorder& recorder) {
  const double rel = model.tolerance, abs = model.tolerance * kAbsoluteShare;
  auto stepper = odeint::make_dense_output(abs, rel, odeint::runge_kutta_dopri5<std::vector<double>>());
  TQuasiSystem system{p, clock, std::vector<double>(p.k)};
  std::vector<double> rate(p.k);
  std::size_t index = 0;
  auto observe = [&](const std::vector<double>& state, double t) {
    ReleaseRates(p, clock, t, rate, nullptr);
    for (int i = 0; i < times.record[index]; ++i) recorder.Record(state, t, clock.At(t), QuasiFree(p, state, rate));
    ++index;
  };
  const double dt = std::max(1e-9, 1e-6 * (times.times.back() - times.times.front()));
  return odeint::integrate_times(stepper, system, y, times.times.begin(), times.times.end(), dt, observe);
}

std::string CheckTimes(const THeatingProgram& heating, std::span<const double> times) {
  const double end = heating.Duration();
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!(std::isfinite(times[i]) && times[i] >= 0 && times[i] <= end * (1 + 1e-12)))
      return "a requested time lies outside the heating program";
    if (i > 0 && times[i] < times[i - 1]) return "the requested times are not in ascending order";
  }
  return {};
}

}  // namespace

std::string CheckModel(const TRateModel& model) {
  auto nonNegative = [](double v) { return std::isfinite(v) && v >= 0; };
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (model.traps.empty()) return "the model has no trap";
  for (std::size_t i = 0; i < model.traps.size(); ++i) {
    const TTrapLevel& t = model.traps[i];
    const std::string which = "trap " + std::to_string(i + 1) + ": ";
    if (!positive(t.N) || !nonNegative(t.n0) || t.n0 > t.N) return which + "needs 0 <= electrons <= states, states > 0";
    if (!positive(t.E) || !positive(t.s)) return which + "needs an energy and a frequency factor above 0";
    if (!nonNegative(t.retrapping)) return which + "needs a retrapping coefficient of 0 or more";
  }
  const TDeepTrap& d = model.deep;
  if (!nonNegative(d.N) || !nonNegative(d.n0) || d.n0 > d.N || !nonNegative(d.capture))
    return "the deep trap needs 0 <= electrons <= states and a capture coefficient of 0 or more";
  if (!positive(model.recombination)) return "the recombination coefficient must be above 0";
  if (!nonNegative(model.freeElectrons)) return "the free electrons at the start must be 0 or more";
  const TCurrentCell& c = model.cell;
  if (!nonNegative(c.mobility) || !std::isfinite(c.mobilityExponent) || !positive(c.referenceTemperature) ||
      !std::isfinite(c.field) || !nonNegative(c.area))
    return "the current needs a mobility, field and area (finite, mobility and area 0 or more)";
  if (!(model.tolerance >= 1e-14 && model.tolerance <= 1e-2)) return "the tolerance must lie in [1e-14, 1e-2]";
  if (!positive(model.heating.T0) || model.heating.segments.empty()) return "the heating program is empty";
  double lowest = model.heating.T0;
  for (std::size_t i = 0; i <= model.heating.segments.size(); ++i)
    lowest = std::min(lowest, model.heating.StartTemperature(i));
  if (!(lowest > 0)) return "the heating program goes below 0 K";
  return {};
}

TSimulation Simulate(const TRateModel& model, std::span<const double> times) {
  TSimulation out;
  out.error = CheckModel(model);
  if (out.error.empty()) out.error = CheckTimes(model.heating, times);
  if (!out.error.empty()) return out;
  const TScaled p(model);
  out.n.assign(p.k, {});
  double m0 = p.nc0 + p.nd0;
  for (double n : p.n0) m0 += n;
  if (!(m0 > 0)) {
    out.error = "the model holds no charge: nothing to release";
    return out;
  }
  TRecorder recorder{model, p, out, m0 * p.nRef};
  std::vector<double> y0(p.k + 3);
  std::copy(p.n0.begin(), p.n0.end(), y0.begin());
  y0[p.Deep()] = p.nd0, y0[p.Holes()] = m0, y0[p.Free()] = p.nc0;
  std::size_t next = 0;
  const THeatingProgram& program = model.heating;
  for (std::size_t i = 0; i < program.segments.size(); ++i) {
    const double t0 = program.StartTime(i), t1 = t0 + program.segments[i].duration;
    const TSegmentClock clock{t0, program.StartTemperature(i), program.segments[i].rate};
    const TSegmentTimes segment = TimesOf(t0, t1, i + 1 == program.segments.size(), times, next);
    if (model.quasiEquilibrium)
      out.steps += QuasiSegment(model, p, clock, segment, y0, recorder);
    else if (model.solver == TFullSolver::DormandPrince)
      out.steps += ExplicitSegment(model, p, clock, segment, y0, recorder);
    else
      out.steps += FullSegment(model, p, clock, segment, y0, recorder);
  }
  return out;
}

}  // namespace tsc::models
