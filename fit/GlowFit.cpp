#include "fit/GlowFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <cstdio>
#include <array>
#include <random>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "calc/PhysicalConstants.h"
#include "calc/Threads.h"
#include "fit/StartValues.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Above this |correlation| two parameters are named in a warning.
constexpr double kStrongCorrelation = 0.99;
// A residual this far from finite counts as a failed evaluation and is replaced by this (in units
// of the curve's maximum), so that Levenberg–Marquardt rejects the step.
constexpr double kBadResidual = 1e10;

double Sigmoid(double z) { return 1 / (1 + std::exp(-z)); }
double Logit(double p) { return std::log(p / (1 - p)); }

// How the fit's internal parameters map to the model. Per peak: ln(Im/scale), ln E,
// logit((Tm - lo)/(hi - lo)) and for general order logit(b - 1); the background: A/scale, then
// B hi/scale (linear) or B exp(hi/C)/scale and ln C (exponential). Positivity and the ranges of Tm
// and b hold by construction.
struct TLayout {
  TKinetics kinetics;
  TBackground background;
  std::size_t peaks;
  double lo, hi, scale;
  std::size_t perPeak() const { return PeakParameterCount(kinetics); }
  std::size_t size() const { return peaks * perPeak() + BackgroundParameterCount(background); }
};

// The model's natural parameters: per peak Im, E, Tm[, b], then A, B (linear) or A, B', C with
// B' = B exp(hi/C) (exponential), and the derivative of each with respect to its internal one.
struct TNatural {
  TGlowModel model;
  std::vector<double> values, derivatives;
};

TNatural Decode(const TLayout& L, const VectorXd& z) {
  TNatural n;
  n.model.kinetics = L.kinetics;
  n.model.background = L.background;
  const std::size_t pp = L.perPeak();
  for (std::size_t k = 0; k < L.peaks; ++k) {
    const double* q = z.data() + k * pp;
    TGlowPeak p;
    p.Im = L.scale * std::exp(q[0]);
    p.E = std::exp(q[1]);
    const double f = Sigmoid(q[2]);
    p.Tm = L.lo + (L.hi - L.lo) * f;
    n.values.insert(n.values.end(), {p.Im, p.E, p.Tm});
    n.derivatives.insert(n.derivatives.end(), {p.Im, p.E, (L.hi - L.lo) * f * (1 - f)});
    if (pp == 4) {
      const double g = Sigmoid(q[3]);
      p.b = 1 + g;
      n.values.push_back(p.b);
      n.derivatives.push_back(g * (1 - g));
    }
    n.model.peaks.push_back(p);
  }
  const double* q = z.data() + L.peaks * pp;
  if (L.background == TBackground::Linear) {
    n.values.insert(n.values.end(), {L.scale * q[0], L.scale * q[1] / L.hi});
    n.derivatives.insert(n.derivatives.end(), {L.scale, L.scale / L.hi});
  } else if (L.background == TBackground::Exponential) {
    const double C = std::exp(q[2]);
    n.values.insert(n.values.end(), {L.scale * q[0], L.scale * q[1], C});
    n.derivatives.insert(n.derivatives.end(), {L.scale, L.scale, C});
  }
  return n;
}

// The model at every T into fit, and with jac (N x size()) its derivatives with respect to the
// natural parameters.
void EvaluateAll(const TLayout& L, const TNatural& n, std::span<const double> T, std::span<double> fit, MatrixXd* jac) {
  const std::size_t pp = L.perPeak();
  std::fill(fit.begin(), fit.end(), 0.0);
  double* columns[4] = {};
  for (std::size_t k = 0; k < L.peaks; ++k) {
    const TGlowPeak& p = n.model.peaks[k];
    if (jac)
      for (std::size_t c = 0; c < pp; ++c) columns[c] = jac->col(static_cast<Eigen::Index>(k * pp + c)).data();
    AddPeakCurve(L.kinetics, p, T, fit, jac ? columns : nullptr);
    // d I / d Im from d I / d ln Im.
    if (jac) jac->col(static_cast<Eigen::Index>(k * pp)) /= p.Im;
  }
  const std::size_t at = L.peaks * pp;
  for (std::size_t i = 0; i < T.size(); ++i) {
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    if (L.background == TBackground::Linear) {
      const double A = n.values[at], B = n.values[at + 1];
      fit[i] += A + B * T[i];
      if (jac) {
        (*jac)(row, static_cast<Eigen::Index>(at)) = 1;
        (*jac)(row, static_cast<Eigen::Index>(at + 1)) = T[i];
      }
    } else if (L.background == TBackground::Exponential) {
      const double A = n.values[at], Bp = n.values[at + 1], C = n.values[at + 2];
      const double e = std::exp((T[i] - L.hi) / C);
      fit[i] += A + Bp * e;
      if (jac) {
        (*jac)(row, static_cast<Eigen::Index>(at)) = 1;
        (*jac)(row, static_cast<Eigen::Index>(at + 1)) = e;
        (*jac)(row, static_cast<Eigen::Index>(at + 2)) = -Bp * e * (T[i] - L.hi) / (C * C);
      }
    }
  }
}

struct TResidualFunctor : Eigen::DenseFunctor<double> {
  const TLayout& L;
  std::span<const double> T, I;
  mutable std::vector<double> fit;
  TResidualFunctor(const TLayout& layout, std::span<const double> t, std::span<const double> i)
      : Eigen::DenseFunctor<double>(static_cast<int>(layout.size()), static_cast<int>(t.size())), L(layout), T(t), I(i),
        fit(t.size()) {}

  int operator()(const VectorXd& z, VectorXd& f) const {
    const TNatural n = Decode(L, z);
    EvaluateAll(L, n, T, fit, nullptr);
    for (std::size_t i = 0; i < T.size(); ++i) {
      const double r = (fit[i] - I[i]) / L.scale;
      f[static_cast<Eigen::Index>(i)] = std::isfinite(r) ? r : kBadResidual;
    }
    return 0;
  }
  int df(const VectorXd& z, MatrixXd& jac) const {
    const TNatural n = Decode(L, z);
    EvaluateAll(L, n, T, fit, &jac);
    for (std::size_t c = 0; c < L.size(); ++c) {
      auto column = jac.col(static_cast<Eigen::Index>(c));
      column *= n.derivatives[c] / L.scale;
      for (Eigen::Index i = 0; i < column.size(); ++i)
        if (!std::isfinite(column[i])) column[i] = 0;
    }
    return 0;
  }
};

VectorXd Encode(const TLayout& L, const std::vector<TGlowPeak>& peaks, const std::array<double, 3>& background) {
  VectorXd z(static_cast<Eigen::Index>(L.size()));
  const std::size_t pp = L.perPeak();
  const double span = L.hi - L.lo;
  for (std::size_t k = 0; k < L.peaks; ++k) {
    const TGlowPeak& p = peaks[k];
    const double f = std::clamp((p.Tm - L.lo) / span, 1e-3, 1 - 1e-3);
    z[k * pp] = std::log(std::max(p.Im, 1e-6 * L.scale) / L.scale);
    z[k * pp + 1] = std::log(p.E);
    z[k * pp + 2] = Logit(f);
    if (pp == 4) z[k * pp + 3] = Logit(std::clamp(p.b - 1, 0.01, 0.99));
  }
  const std::size_t at = L.peaks * pp;
  if (L.background == TBackground::Linear) {
    z[at] = background[0] / L.scale;
    z[at + 1] = background[1] * L.hi / L.scale;
  } else if (L.background == TBackground::Exponential) {
    z[at] = background[0] / L.scale;
    z[at + 1] = background[1] / L.scale;
    z[at + 2] = std::log(background[2]);
  }
  return z;
}

struct TStartOutcome {
  VectorXd z;
  double cost = std::numeric_limits<double>::infinity();
  std::size_t iterations = 0;
  bool converged = false;
  bool ran = false;
};

TStartOutcome RunLevenbergMarquardt(const TLayout& L, std::span<const double> T, std::span<const double> I, VectorXd z,
                                    const std::atomic<bool>* cancel, std::size_t maxEvaluations) {
  TResidualFunctor functor(L, T, I);
  Eigen::LevenbergMarquardt<TResidualFunctor> lm(functor);
  lm.setXtol(1e-12);
  lm.setFtol(1e-12);
  lm.setGtol(0);
  lm.setMaxfev(static_cast<Eigen::Index>(maxEvaluations));
  TStartOutcome out;
  auto status = lm.minimizeInit(z);
  if (status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters) return out;
  do {
    if (cancel && cancel->load(std::memory_order_relaxed)) return out;
    status = lm.minimizeOneStep(z);
  } while (status == Eigen::LevenbergMarquardtSpace::Running);
  VectorXd f(static_cast<Eigen::Index>(T.size()));
  functor(z, f);
  out.ran = true;
  out.z = z;
  out.cost = f.allFinite() ? f.squaredNorm() : std::numeric_limits<double>::infinity();
  out.iterations = static_cast<std::size_t>(lm.iterations());
  out.converged = status != Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation &&
                  status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters;
  return out;
}

// A perturbed copy of the automatic start: each E by a factor e^(0.25 g), each Tm by 0.3 of the
// peak's expected half width times g, each Im by e^(0.3 g), g standard normal from a generator
// seeded by the start's number alone.
std::vector<TGlowPeak> Perturbed(const std::vector<TGlowPeak>& peaks, std::uint64_t seed, std::size_t start,
                                 double lo, double hi) {
  std::mt19937_64 generator(seed * 0x9E3779B97F4A7C15ull + start);
  const auto uniform = [&] { return (static_cast<double>(generator() >> 11) + 0.5) * 0x1.0p-53; };
  const auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()); };
  std::vector<TGlowPeak> out = peaks;
  for (TGlowPeak& p : out) {
    const double halfWidth = 1.3 * kBoltzmann * p.Tm * p.Tm / (p.E * kElementaryCharge);
    p.E *= std::exp(0.25 * normal());
    p.Tm = std::clamp(p.Tm + 0.3 * halfWidth * normal(), lo, hi);
    p.Im *= std::exp(0.3 * normal());
    p.b = std::clamp(p.b + 0.2 * normal(), 1.05, 1.95);
  }
  return out;
}

std::string PeakName(std::size_t k) { return "peak " + std::to_string(k + 1); }

std::string SignificantText(double x, int digits = 4) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

TFitResult Failed(TFitResult result, std::string why, TFitStatus status = TFitStatus::Failed) {
  result.status = status;
  result.failure = std::move(why);
  result.peaks.clear();
  result.background.clear();
  result.correlation.clear();
  result.warnings.clear();
  return result;
}

// Function evaluations that each start may take, and per parameter (plus one) that the best start
// then takes to converge: the starts only have to show which basin is deepest.
constexpr std::size_t kStartEvaluations = 30, kFinalEvaluationsPerParameter = 100;

// Wald–Wolfowitz runs test on the signs of the residuals in temperature order: a z below this says
// the residuals follow a pattern rather than noise.
constexpr double kRunsZ = -4;

// How much lower the information criterion of one more peak must be for that peak to stay.
constexpr double kBicMargin = 10;

struct TStage {
  TStartOutcome win;
  std::size_t best = 0, iterations = 0;
  bool found = false, cancelled = false;
};

// The starts run in rounds of this many; after a round, when this many of its starts and those
// before agree on the lowest sum of squares (within kAgreement relative), the rest are not run:
// they would land in the same basin. Rounds and the rule depend on the start numbers alone, so
// the result does not depend on the number of threads.
constexpr std::size_t kStartRound = 4, kAgreeingStarts = 3;
constexpr double kAgreement = 1e-6;

// Every start, on as many threads as asked, each outcome kept by its start's number; the best one
// then goes on to convergence.
TStage MultiStart(const TLayout& L, std::span<const double> T, std::span<const double> I,
                  const std::vector<TGlowPeak>& start, const std::array<double, 3>& background,
                  const TFitOptions& options) {
  TStage stage;
  const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
  const std::size_t starts = std::max<std::size_t>(1, options.starts);
  std::vector<TStartOutcome> outcomes(starts);
  std::atomic<std::size_t> next{0};
  std::size_t done = 0, end = 0;
  std::mutex progressMutex;
  const auto worker = [&] {
    for (std::size_t s; (s = next.fetch_add(1)) < end;) {
      if (cancelled()) return;
      const std::vector<TGlowPeak> peaks = s == 0 ? start : Perturbed(start, options.seed, s, L.lo, L.hi);
      outcomes[s] = RunLevenbergMarquardt(L, T, I, Encode(L, peaks, background), options.cancel, kStartEvaluations);
      if (options.progress) {
        std::lock_guard lock(progressMutex);
        options.progress(++done, starts);
      }
    }
  };
  const std::size_t threads = options.threads ? std::min<std::size_t>(options.threads, kStartRound) : ThreadsFor(kStartRound);
  const auto best = [&] {
    std::size_t b = starts;
    for (std::size_t s = 0; s < end; ++s)
      if (outcomes[s].ran && std::isfinite(outcomes[s].cost) && (b == starts || outcomes[s].cost < outcomes[b].cost))
        b = s;
    return b;
  };
  while (end < starts) {
    end = std::min(starts, end + kStartRound);
    RunOnThreads(threads, worker);
    next = end;
    if (cancelled()) break;
    const std::size_t b = best();
    if (b == starts) continue;
    std::size_t agreeing = 0;
    for (std::size_t s = 0; s < end; ++s)
      agreeing += outcomes[s].ran && outcomes[s].cost <= outcomes[b].cost * (1 + kAgreement);
    if (agreeing >= kAgreeingStarts) {
      if (options.progress && end < starts) options.progress(starts, starts);
      break;
    }
  }
  if (cancelled()) {
    stage.cancelled = true;
    return stage;
  }
  const std::size_t winner = best();
  if (winner == starts) return stage;
  stage.win = RunLevenbergMarquardt(L, T, I, outcomes[winner].z, options.cancel,
                                    kFinalEvaluationsPerParameter * (L.size() + 1));
  stage.cancelled = cancelled();
  stage.found = stage.win.ran && std::isfinite(stage.win.cost);
  stage.best = winner;
  stage.iterations = outcomes[winner].iterations + stage.win.iterations;
  return stage;
}

// A peak where the residual, smoothed over a quarter of the fitted peaks' typical width, is
// largest, if it stands above the residual's noise there (4 standard errors of the smoothed
// mean) and above a thousandth of the curve's maximum; E chosen so that its width is like theirs.
std::optional<TGlowPeak> ResidualPeak(const TLayout& L, const TNatural& n, std::span<const double> T,
                                      std::span<const double> I) {
  std::vector<double> fit(T.size());
  EvaluateAll(L, n, T, fit, nullptr);
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  std::vector<double> r(T.size());
  double ss = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    r[i] = I[order[i]] - fit[order[i]];
    ss += r[i] * r[i];
  }
  const double sigma = std::sqrt(ss / static_cast<double>(T.size()));
  double widthOverT = 0;
  for (const TGlowPeak& p : n.model.peaks) widthOverT += 2.5 * kBoltzmann * p.Tm / (p.E * kElementaryCharge);
  widthOverT /= static_cast<double>(n.model.peaks.size());
  const double meanE = [&] {
    double e = 0, t = 0;
    for (const TGlowPeak& p : n.model.peaks) e += p.E, t += p.Tm;
    return e / t;
  }();
  double bestValue = 0, bestT = 0, bestZ = 0;
  std::size_t lo = 0, hi = 0;
  double sum = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double t = T[order[i]];
    const double half = 0.125 * widthOverT * t;
    while (hi < order.size() && T[order[hi]] <= t + half) sum += r[hi++];
    while (T[order[lo]] < t - half) sum -= r[lo++];
    const double count = static_cast<double>(hi - lo);
    const double mean = sum / count;
    const double z = mean / (sigma / std::sqrt(count));
    if (count >= 3 && z > bestZ) {
      bestZ = z;
      bestValue = mean;
      bestT = t;
    }
  }
  // Below a thousandth of the curve's maximum a residual is the model's rounding, not a peak.
  if (!(bestZ > 4) || !(bestValue > 1e-3 * L.scale) || !(bestT > L.lo && bestT < L.hi)) return std::nullopt;
  return TGlowPeak{bestValue, meanE * bestT, bestT, 1.5};
}

}  // namespace

TFitResult FitGlowCurve(std::span<const double> T, std::span<const double> I, const TFitOptions& options) {
  TFitResult result;
  result.options = options;
  result.options.progress = nullptr;
  result.options.cancel = nullptr;
  result.points = T.size();
  if (T.size() != I.size()) return Failed(result, "the temperature and intensity columns differ in length");
  for (std::size_t i = 0; i < T.size(); ++i)
    if (!std::isfinite(T[i]) || !std::isfinite(I[i]) || !(T[i] > 0))
      return Failed(result, "the curve holds a value that is not a finite number (or a temperature not above 0 K)");
  if (!(std::isfinite(options.beta) && options.beta > 0)) return Failed(result, "the heating rate is not a positive number");
  if (options.peakAt.size() > kMaxFitPeaks || options.peakCount.value_or(1) > kMaxFitPeaks ||
      (options.peakCount && *options.peakCount == 0))
    return Failed(result, "the number of peaks must be 1 to " + std::to_string(kMaxFitPeaks));

  const TEvenCurve even = MakeEvenCurve(T, I, options.background);
  if (even.y.empty()) return Failed(result, "the curve needs at least two different temperatures");
  double scale = 0;
  for (double v : I) scale = std::max(scale, std::fabs(v));
  if (!(scale > 0)) return Failed(result, "the curve is zero everywhere");
  std::vector<TGlowPeak> start = FindStartingPeaks(T, I, options);
  if (start.empty()) return Failed(result, "no peak stands out of the curve's noise");

  TLayout L{options.kinetics, options.background, start.size(), even.lo, even.hi, scale};
  result.parameters = L.size();
  if (T.size() <= L.size())
    return Failed(result, std::to_string(T.size()) + " points cannot determine " + std::to_string(L.size()) +
                              " parameters");

  std::array<double, 3> background{0, 0, 1};
  if (options.background == TBackground::Linear) {
    const double slope = (even.backgroundAtHi - even.backgroundAtLo) / (even.hi - even.lo);
    background = {even.backgroundAtLo - slope * even.lo, slope, 1};
  } else if (options.background == TBackground::Exponential) {
    // A + B' exp((T - hi)/C): a small rise towards the end over a fifth of the range.
    background = {even.backgroundAtLo, 0.01 * scale, (even.hi - even.lo) / 5};
  }

  TStage stage = MultiStart(L, T, I, start, background, options);
  if (stage.cancelled) return Failed(result, "the fit was cancelled", TFitStatus::Cancelled);
  if (!stage.found) return Failed(result, "no start led to a finite fit");

  // Without a number of peaks given, one more peak is tried where the smoothed residual is
  // largest, and kept while it lowers the Bayesian information criterion clearly.
  const bool automatic = !options.peakCount && options.peakAt.empty();
  while (automatic && L.peaks < kMaxFitPeaks) {
    const TNatural current = Decode(L, stage.win.z);
    const std::optional<TGlowPeak> extra = ResidualPeak(L, current, T, I);
    if (!extra) break;
    TLayout more = L;
    ++more.peaks;
    if (T.size() <= more.size()) break;
    std::vector<TGlowPeak> peaks = current.model.peaks;
    peaks.push_back(*extra);
    std::array<double, 3> currentBackground{0, 0, 1};
    for (std::size_t i = 0; i < BackgroundParameterCount(L.background); ++i)
      currentBackground[i] = current.values[L.peaks * L.perPeak() + i];
    // The trial starts from the optimum so far plus the new peak; a third of the starts suffice.
    TFitOptions trialOptions = options;
    trialOptions.starts = std::max<std::size_t>(1, options.starts / 3);
    TStage trial = MultiStart(more, T, I, peaks, currentBackground, trialOptions);
    if (trial.cancelled) return Failed(result, "the fit was cancelled", TFitStatus::Cancelled);
    const double n = static_cast<double>(T.size());
    const auto bic = [&](double cost, std::size_t parameters) {
      return n * std::log(cost / n) + static_cast<double>(parameters) * std::log(n);
    };
    if (!trial.found || !(bic(trial.win.cost, more.size()) < bic(stage.win.cost, L.size()) - kBicMargin)) break;
    L = more;
    stage = std::move(trial);
  }
  result.parameters = L.size();
  const TStartOutcome& win = stage.win;
  result.bestStart = stage.best;
  result.iterations = stage.iterations;
  result.converged = win.converged;

  // The optimum in natural parameters, the peaks in ascending Tm.
  TNatural natural = Decode(L, win.z);
  {
    std::vector<std::size_t> order(L.peaks);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return natural.model.peaks[a].Tm < natural.model.peaks[b].Tm; });
    TNatural sorted = natural;
    const std::size_t pp = L.perPeak();
    for (std::size_t k = 0; k < L.peaks; ++k) {
      sorted.model.peaks[k] = natural.model.peaks[order[k]];
      for (std::size_t i = 0; i < pp; ++i) {
        sorted.values[k * pp + i] = natural.values[order[k] * pp + i];
        sorted.derivatives[k * pp + i] = natural.derivatives[order[k] * pp + i];
      }
    }
    natural = std::move(sorted);
  }
  result.model = natural.model;
  if (options.background == TBackground::Linear) {
    result.model.backgroundParameters = {natural.values[L.peaks * L.perPeak()], natural.values[L.peaks * L.perPeak() + 1], 1};
  } else if (options.background == TBackground::Exponential) {
    const std::size_t at = L.peaks * L.perPeak();
    const double C = natural.values[at + 2];
    result.model.backgroundParameters = {natural.values[at], natural.values[at + 1] * std::exp(-L.hi / C), C};
  }

  // The Jacobian in natural parameters, the residuals, and the covariance σ² (JᵀJ)⁻¹.
  const std::size_t N = T.size(), P = L.size();
  MatrixXd J(static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(P));
  std::vector<double> fitted(N), residual(N);
  EvaluateAll(L, natural, T, fitted, &J);
  double ssr = 0, absSum = 0, fitSum = 0;
  for (std::size_t i = 0; i < N; ++i) {
    residual[i] = I[i] - fitted[i];
    ssr += residual[i] * residual[i];
    absSum += std::fabs(residual[i]);
    fitSum += fitted[i];
  }
  if (!std::isfinite(ssr) || !J.allFinite()) return Failed(result, "the model is not finite at the optimum");
  result.reducedChiSquare = ssr / static_cast<double>(N - P);
  result.fom = fitSum > 0 ? absSum / fitSum * 100 : std::numeric_limits<double>::infinity();

  VectorXd norms = J.colwise().norm().transpose();
  for (Eigen::Index c = 0; c < norms.size(); ++c)
    if (!(norms[c] > 0)) return Failed(result, "a parameter has no effect on the curve (a peak outside the data?)");
  // (JᵀJ)⁻¹ from the singular values of J with its columns scaled to unit length: V Σ⁻² Vᵀ. A
  // condition number above 1e10 leaves some combination of the parameters undetermined.
  const MatrixXd Js = J * norms.cwiseInverse().asDiagonal();
  const Eigen::BDCSVD<MatrixXd> svd(Js, Eigen::ComputeThinV);
  const VectorXd singular = svd.singularValues();
  if (!(singular[singular.size() - 1] > 1e-10 * singular[0]))
    return Failed(result, "the data do not determine the parameters: the curve does not support " +
                              std::to_string(L.peaks) + (L.peaks == 1 ? " peak" : " peaks") +
                              " with this kinetics and background");
  const MatrixXd inverseScaled =
      svd.matrixV() * singular.cwiseInverse().cwiseAbs2().asDiagonal() * svd.matrixV().transpose();
  const MatrixXd cov = result.reducedChiSquare * (norms.cwiseInverse().asDiagonal() * inverseScaled *
                                                  norms.cwiseInverse().asDiagonal());
  const auto sd = [&](std::size_t i) { return std::sqrt(std::max(0.0, cov(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)))); };
  result.correlation.assign(P, std::vector<double>(P, 0));
  for (std::size_t a = 0; a < P; ++a)
    for (std::size_t b = 0; b < P; ++b) {
      const double den = sd(a) * sd(b);
      result.correlation[a][b] = den > 0 ? cov(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) / den : (a == b);
    }

  // Peaks with their derived figures; the derived errors by the delta method over the peak's own
  // block of the covariance.
  const std::size_t pp = L.perPeak();
  for (std::size_t k = 0; k < L.peaks; ++k) {
    const TGlowPeak& p = natural.model.peaks[k];
    TFittedPeak out;
    out.Im = {p.Im, sd(k * pp)};
    out.E = {p.E, sd(k * pp + 1)};
    out.Tm = {p.Tm, sd(k * pp + 2)};
    if (pp == 4) out.b = TEstimate{p.b, sd(k * pp + 3)};
    const TPeakTrap trap = PeakTrap(L.kinetics, p, options.beta);
    double grad[3][4] = {};
    for (std::size_t i = 0; i < pp; ++i) {
      TGlowPeak up = p, down = p;
      double TGlowPeak::*field = i == 0 ? &TGlowPeak::Im : i == 1 ? &TGlowPeak::E : i == 2 ? &TGlowPeak::Tm : &TGlowPeak::b;
      double step = (i == 3 ? 1e-6 : 1e-6 * p.*field);
      if (i == 3) step = std::min(step, (2 - p.b) + 1e-9);
      up.*field += i == 3 ? std::min(step, 2 - p.b) : step;
      down.*field -= step;
      const double width = up.*field - down.*field;
      const TPeakTrap a = PeakTrap(L.kinetics, up, options.beta), b = PeakTrap(L.kinetics, down, options.beta);
      grad[0][i] = (a.s - b.s) / width;
      grad[1][i] = (a.area - b.area) / width;
      grad[2][i] = (a.n0 - b.n0) / width;
    }
    double var[3] = {};
    for (int q = 0; q < 3; ++q)
      for (std::size_t i = 0; i < pp; ++i)
        for (std::size_t j = 0; j < pp; ++j)
          var[q] += grad[q][i] * grad[q][j] * cov(static_cast<Eigen::Index>(k * pp + i), static_cast<Eigen::Index>(k * pp + j));
    out.s = {trap.s, std::sqrt(std::max(0.0, var[0]))};
    out.area = {trap.area, std::sqrt(std::max(0.0, var[1]))};
    out.n0 = {trap.n0, std::sqrt(std::max(0.0, var[2]))};
    if (!std::isfinite(out.s.value) || !std::isfinite(out.area.value) || !std::isfinite(out.s.error) ||
        !std::isfinite(out.area.error))
      return Failed(result, "the frequency factor or area of " + PeakName(k) + " is out of the range of numbers");
    result.peaks.push_back(out);
  }
  const std::size_t at = L.peaks * pp;
  if (options.background == TBackground::Linear) {
    result.background = {{natural.values[at], sd(at)}, {natural.values[at + 1], sd(at + 1)}};
  } else if (options.background == TBackground::Exponential) {
    // B = B' exp(-hi/C).
    const double Bp = natural.values[at + 1], C = natural.values[at + 2];
    const double factor = std::exp(-L.hi / C);
    const double dBp = factor, dC = Bp * factor * L.hi / (C * C);
    const auto c = [&](std::size_t a, std::size_t b) { return cov(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)); };
    const double varB = dBp * dBp * c(at + 1, at + 1) + 2 * dBp * dC * c(at + 1, at + 2) + dC * dC * c(at + 2, at + 2);
    result.background = {{natural.values[at], sd(at)}, {Bp * factor, std::sqrt(std::max(0.0, varB))}, {C, sd(at + 2)}};
  }

  // Warnings.
  auto& w = result.warnings;
  if (!result.converged)
    w.push_back("The fit did not converge within its limit of evaluations; the figures are those of its last step.");
  for (std::size_t k = 0; k < L.peaks; ++k) {
    const TFittedPeak& p = result.peaks[k];
    const double edge = 1e-3 * (L.hi - L.lo);
    if (p.Tm.value - L.lo < edge || L.hi - p.Tm.value < edge)
      w.push_back("The peak temperature of " + PeakName(k) + " is at the edge of the data (" + SignificantText(p.Tm.value, 6) +
                  " K): the peak may lie outside the measured range.");
    if (p.b && (p.b->value > 1.999 || p.b->value < 1.001))
      w.push_back("The order b of " + PeakName(k) + " is at its bound (" + SignificantText(p.b->value, 5) + ").");
    if (p.Im.error > p.Im.value || p.E.error > p.E.value)
      w.push_back("The data hardly determine " + PeakName(k) + ": its standard errors exceed its values.");
  }
  for (std::size_t k = 0; k + 1 < L.peaks; ++k) {
    const TGlowPeak& a = natural.model.peaks[k];
    const TGlowPeak& b = natural.model.peaks[k + 1];
    const double widthA = 2.5 * kBoltzmann * a.Tm * a.Tm / (a.E * kElementaryCharge);
    const double widthB = 2.5 * kBoltzmann * b.Tm * b.Tm / (b.E * kElementaryCharge);
    if (b.Tm - a.Tm < 0.2 * std::min(widthA, widthB))
      w.push_back(PeakName(k) + " and " + PeakName(k + 1) + " have merged (" + SignificantText(a.Tm, 6) + " and " +
                  SignificantText(b.Tm, 6) + " K): the curve may hold fewer peaks.");
  }
  const char* names[] = {"Im", "E", "Tm", "b"};
  const auto parameterName = [&](std::size_t i) -> std::string {
    if (i < at) return std::string(names[i % pp]) + " of " + PeakName(i / pp);
    return std::string("background ") + "ABC"[i - at];
  };
  // A background's A and B are always strongly correlated far from T = 0 K (the line's intercept
  // and slope); that pair says nothing about the data and is not named.
  for (std::size_t a = 0; a < P; ++a)
    for (std::size_t b = a + 1; b < P; ++b)
      if (std::fabs(result.correlation[a][b]) > kStrongCorrelation && !(a == at && b == at + 1))
        w.push_back(parameterName(a) + " and " + parameterName(b) + " are strongly correlated (" +
                    SignificantText(result.correlation[a][b], 3) + "): the data hardly tell them apart.");
  {
    std::vector<std::size_t> order(N);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
    double plus = 0, minus = 0, runs = 0;
    int last = 0;
    for (std::size_t i : order) {
      const int sign = residual[i] > 0 ? 1 : residual[i] < 0 ? -1 : 0;
      if (sign == 0) continue;
      (sign > 0 ? plus : minus) += 1;
      if (sign != last) runs += 1;
      last = sign;
    }
    const double n = plus + minus;
    if (plus > 0 && minus > 0 && n > 10) {
      const double mean = 2 * plus * minus / n + 1;
      const double var = (mean - 1) * (mean - 2) / (n - 1);
      const double z = var > 0 ? (runs - mean) / std::sqrt(var) : 0;
      if (z < kRunsZ && result.fom > 0.1)
        w.push_back("The residuals show structure (" + SignificantText(runs, 6) + " runs of one sign where about " +
                    SignificantText(mean, 4) + " are expected): the model may miss a peak or the background.");
    }
  }
  result.status = TFitStatus::Fitted;
  return result;
}

}  // namespace tsc
