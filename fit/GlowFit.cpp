#include "fit/GlowFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include <Eigen/Core>

#include "calc/CurveWriters.h"
#include "fit/Constraints.h"
#include "fit/FitWarnings.h"
#include "fit/GoodnessOfFit.h"
#include "fit/LeastSquares.h"
#include "fit/MultiStart.h"
#include "fit/NoiseModel.h"
#include "fit/ParameterMap.h"
#include "fit/PeakCount.h"
#include "fit/StartValues.h"
#include "fit/Uncertainty.h"
#include "models/GeneralOrder.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;

TEstimate Undetermined(double value) { return {value, std::numeric_limits<double>::quiet_NaN(), false}; }

TFitResult Failed(TFitResult result, std::string code, std::string why, TFitStatus status = TFitStatus::Failed) {
  result.status = status;
  result.failureCode = std::move(code);
  result.failure = std::move(why);
  result.peaks.clear();
  result.background.clear();
  result.correlation.clear();
  result.warnings.clear();
  result.fitted.clear();
  result.residual.clear();
  result.startValues.clear();
  return result;
}

// A failure without a code of its own.
TFitResult Failed(TFitResult result, std::string why, TFitStatus status = TFitStatus::Failed) {
  return Failed(std::move(result), status == TFitStatus::Cancelled ? "cancelled" : "fit_failed", std::move(why), status);
}

// What makes T, I or the options unusable, if anything.
std::optional<std::string> InputProblem(std::span<const double> T, std::span<const double> I,
                                        const TFitOptions& options) {
  if (T.size() != I.size()) return "the temperature and intensity columns differ in length";
  for (std::size_t i = 0; i < T.size(); ++i)
    if (!std::isfinite(T[i]) || !std::isfinite(I[i]) || !(T[i] > 0))
      return "the curve holds a value that is not a finite number (or a temperature not above 0 K)";
  if (!(std::isfinite(options.beta) && options.beta > 0)) return "the heating rate is not a positive number";
  if (options.weights == TWeights::Sigma) {
    if (options.sigma.size() != T.size()) return "weights by sigma need one standard deviation per point";
    for (double s : options.sigma)
      if (!(std::isfinite(s) && s > 0)) return "a standard deviation is not a positive number";
  }
  if (options.peakAt.size() > kMaxFitPeaks || options.peakCount.value_or(1) > kMaxFitPeaks ||
      (options.peakCount && *options.peakCount == 0))
    return "the number of peaks must be 1 to " + std::to_string(kMaxFitPeaks);
  return std::nullopt;
}

}  // namespace

namespace {

// What is wrong with the background's constraints, or nothing.
std::optional<std::string> BackgroundConstraintsProblem(const TFitOptions& options) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const TBackgroundConstraints& c = options.backgroundConstraints;
  if (!c.any()) return std::nullopt;
  if (options.background == TBackground::None) return "the background's parameters are constrained, but the fit has none";
  if (c.C.any() && options.background != TBackground::Exponential) return "background C belongs to the exponential background";
  if (c.B.any() && options.background == TBackground::Exponential)
    return "the exponential background's B takes no constraint (its A and C do)";
  for (auto problem : {ConstraintProblem("background A", c.A, -inf, inf), ConstraintProblem("background B", c.B, -inf, inf),
                       ConstraintProblem("background C", c.C, 0, inf)})
    if (problem) return problem;
  return std::nullopt;
}

}  // namespace

std::string_view RateUnitName(TRateUnit unit) { return unit == TRateUnit::KelvinPerSecond ? "K/s" : "K/min"; }

std::optional<TRateUnit> RateUnitOfName(std::string_view name) {
  if (name == "K/s") return TRateUnit::KelvinPerSecond;
  if (name == "K/min") return TRateUnit::KelvinPerMinute;
  return std::nullopt;
}

double RatePerSecond(double rate, TRateUnit unit) { return unit == TRateUnit::KelvinPerMinute ? rate / 60 : rate; }

std::optional<std::string> ConstraintsProblem(const TFitOptions& options, double lo, double hi) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (double t : options.peakAt)
    if (!(t >= lo && t <= hi))
      return "the peak temperature " + ExactNumberText(t) + " K lies outside the measured range " + ExactNumberText(lo) +
             " to " + ExactNumberText(hi) + " K";
  if (!(options.minE > 0 && options.minE < options.maxE))
    return "the bounds of E need 0 < lower < upper";
  if (options.peakConstraints.size() > kMaxFitPeaks) return "constraints name more than " + std::to_string(kMaxFitPeaks) + " peaks";
  const std::size_t count = options.peakAt.empty() ? options.peakCount.value_or(0) : options.peakAt.size();
  for (std::size_t k = 0; k < options.peakConstraints.size(); ++k) {
    const TPeakConstraints& c = options.peakConstraints[k];
    const std::string peak = "peak " + std::to_string(k + 1) + ": ";
    if (count && k >= count && c.any())
      return peak + "constrained, but the fit has " + std::to_string(count) + (count == 1 ? " peak" : " peaks");
    const TKineticsInfo& kinetics = KineticsInfo(options.kinetics);
    const double maxB = options.kinetics == TKinetics::GeneralOrderExact ? 3 : 2;
    for (auto problem : {ConstraintProblem(peak + "Im", c.Im, 0, inf), ConstraintProblem(peak + "E", c.E, 0, inf),
                         ConstraintProblem(peak + "Tm", c.Tm, 0, inf), ConstraintProblem(peak + "b", c.b, 1, maxB),
                         ConstraintProblem(peak + "R", c.R, 0, inf), ConstraintProblem(peak + "w", c.w, 0, inf)})
      if (problem) return problem;
    const std::pair<std::string_view, const char*> owners[] = {
        {"b", "general-order kinetics"}, {"R", "OTOR kinetics"}, {"w", "the kinetics of an energy distribution"}};
    for (const auto& [name, owner] : owners)
      if (PeakConstraint(c, name)->any() && kinetics.parameterNames[3] != name)
        return peak + std::string(name) + " belongs to " + owner;
  }
  return BackgroundConstraintsProblem(options);
}

namespace {

// The automatic start's peaks in ascending Tm with the users' start and fixed values in place.
std::vector<TGlowPeak> ConstrainedStart(std::vector<TGlowPeak> peaks, const TFitOptions& options) {
  std::stable_sort(peaks.begin(), peaks.end(), [](const TGlowPeak& a, const TGlowPeak& b) { return a.Tm < b.Tm; });
  for (std::size_t k = 0; k < std::min(peaks.size(), options.peakConstraints.size()); ++k) {
    const TPeakConstraints& c = options.peakConstraints[k];
    const std::pair<const TParameterConstraint*, double*> of[] = {
        {&c.Im, &peaks[k].Im}, {&c.E, &peaks[k].E}, {&c.Tm, &peaks[k].Tm}, {&c.b, &peaks[k].b}};
    for (const auto& [constraint, value] : of) {
      if (constraint->start) *value = *constraint->start;
      if (constraint->fixed) *value = *constraint->fixed;
    }
  }
  return peaks;
}

// The background's start (A, B, C as Encode takes them) from the even curve's edges.
std::array<double, 3> StartingBackground(TBackground background, const TEvenCurve& even, double scale) {
  if (background == TBackground::Linear) {
    const double slope = (even.backgroundAtHi - even.backgroundAtLo) / (even.hi - even.lo);
    return {even.backgroundAtLo - slope * even.lo, slope, 1};
  }
  if (background == TBackground::Exponential) {
    // A + B' exp((T - hi)/C): a small rise towards the end over a fifth of the range.
    return {even.backgroundAtLo, 0.01 * scale, (even.hi - even.lo) / 5};
  }
  return {0, 0, 1};
}

// The background's start with the users' start and fixed values in place.
std::array<double, 3> ConstrainedBackground(std::array<double, 3> start, const TBackgroundConstraints& c) {
  const TParameterConstraint* of[] = {&c.A, &c.B, &c.C};
  for (std::size_t i = 0; i < 3; ++i) {
    if (of[i]->start) start[i] = *of[i]->start;
    if (of[i]->fixed) start[i] = *of[i]->fixed;
  }
  return start;
}

// Natural parameters in the result's order: per peak Im, E, Tm[, b], then A, B[, C] with B as in
// A + B T or A + B exp(T/C).
std::vector<double> ReportedValues(const TParameterMap& map, const TNaturalParameters& natural) {
  std::vector<double> values(natural.values.begin(), natural.values.begin() + map.backgroundAt());
  const TGlowModel model = ModelOf(map, natural);
  for (std::size_t i = 0; i < BackgroundParameterCount(map.background); ++i)
    values.push_back(model.backgroundParameters[i]);
  return values;
}

// Whether each natural parameter (in the result's order: peaks by ascending Tm, then background) is
// fixed or ended at a bound; order is the peaks' order from AscendingTmOrder.
struct TParameterMark {
  bool fixed = false;
  TBoundState bound = TBoundState::Inside;
};
std::vector<TParameterMark> ParameterMarks(const TParameterMap& map, const TNaturalParameters& sorted,
                                           const std::vector<std::size_t>& order) {
  const std::size_t pp = map.perPeak();
  std::vector<TParameterMark> marks(map.fullSize());
  for (std::size_t i = 0; i < map.fullSize(); ++i) {
    const std::size_t original = i < map.backgroundAt() ? order[i / pp] * pp + i % pp : i;
    marks[i].fixed = map.fixed(original);
    marks[i].bound = BoundState(map, original, sorted.values[i]);
  }
  return marks;
}

// The marks of a fitted peak: parameters at a bound, a frequency factor out of the plausible range.
// s is not bounded in the search (it follows from E and Tm); a peak whose s leaves the range is
// marked, not rejected, so that the user sees it and may fix or bound E or Tm.
TNotices PeakMarks(const TFittedPeak& p, TKinetics kinetics) {
  TNotices marks;
  const std::string shape(KineticsInfo(kinetics).parameterNames[3]);
  const std::pair<const char*, const TEstimate*> named[] = {
      {"Im", &p.Im}, {"E", &p.E}, {"Tm", &p.Tm}, {shape.c_str(), p.b ? &*p.b : nullptr}};
  for (const auto& [name, e] : named) {
    if (!e || e->bound == TBoundState::Inside) continue;
    const bool lower = e->bound == TBoundState::AtLower;
    marks.push_back({lower ? "at_lower_bound" : "at_upper_bound",
                     std::string(name) + " ended at its " + (lower ? "lower" : "upper") + " bound " +
                         ExactNumberText(e->value) + "; it has no error."});
  }
  if (!(p.s.value >= kDefaultMinFrequency && p.s.value <= kDefaultMaxFrequency))
    marks.push_back({"frequency_out_of_range", "The frequency factor " + ExactNumberText(p.s.value) +
                                                   " per second lies outside the plausible range 1e3 to 1e20 per second."});
  return marks;
}

// The peaks with their errors and derived figures, the background with its errors; false when a
// frequency factor or area is out of the range of numbers (its failure text in why).
bool AddEstimates(TFitResult& r, const TParameterMap& map, const TNaturalParameters& natural,
                  const TCovariance& cov, const std::vector<TParameterMark>& marks, std::string& why) {
  const std::size_t pp = map.perPeak();
  const auto estimate = [&](double value, std::size_t i) {
    TEstimate e = cov.determined ? TEstimate{value, cov.error(i)} : Undetermined(value);
    if (marks[i].fixed || marks[i].bound != TBoundState::Inside) e = Undetermined(value);
    e.fixed = marks[i].fixed;
    e.bound = marks[i].bound;
    return e;
  };
  const auto derived = [&](double value, double error) {
    return cov.determined ? TEstimate{value, error} : Undetermined(value);
  };
  for (std::size_t k = 0; k < map.peaks; ++k) {
    const TGlowPeak& p = natural.model.peaks[k];
    TFittedPeak out;
    out.Im = estimate(p.Im, k * pp);
    out.E = estimate(p.E, k * pp + 1);
    out.Tm = estimate(p.Tm, k * pp + 2);
    if (pp == 4) out.b = estimate(p.b, k * pp + 3);
    const double beta = RatePerSecond(r.options.beta, r.options.betaUnit);
    const TDerivedErrors trap = cov.determined ? PeakTrapErrors(map.kinetics, p, beta, cov.matrix, k * pp)
                                               : TDerivedErrors{PeakTrap(map.kinetics, p, beta)};
    out.s = derived(trap.value.s, trap.s);
    out.area = derived(trap.value.area, trap.area);
    out.n0 = derived(trap.value.n0, trap.n0);
    out.marks = PeakMarks(out, map.kinetics);
    if (!std::isfinite(out.s.value) || !std::isfinite(out.area.value) ||
        (cov.determined && (!std::isfinite(out.s.error) || !std::isfinite(out.area.error)))) {
      why = "the frequency factor or area of peak " + std::to_string(k + 1) + " is out of the range of numbers";
      return false;
    }
    r.peaks.push_back(out);
  }
  const std::size_t at = map.backgroundAt();
  if (map.background == TBackground::Linear) {
    r.background = {estimate(natural.values[at], at), estimate(natural.values[at + 1], at + 1)};
  } else if (map.background == TBackground::Exponential) {
    const double Bp = natural.values[at + 1], C = natural.values[at + 2];
    const double B = Bp * std::exp(-map.hi / C);
    r.background = {estimate(natural.values[at], at),
                    derived(B, cov.determined ? ExponentialBackgroundBError(Bp, C, map.hi, cov.matrix, at + 1) : 0),
                    estimate(C, at + 2)};
  }
  return true;
}

// The covariance in the reported parameters: for an exponential background, of B = B' exp(-hi/C) in
// A + B exp(T/C) in place of the fitted B' in A + B' exp((T - hi)/C), by the delta method
// (B's gradient exp(-hi/C) in B' and B' exp(-hi/C) hi/C² in C).
TCovariance ReportedCovariance(const TParameterMap& map, const TNaturalParameters& natural, TCovariance cov) {
  if (!cov.determined || map.background != TBackground::Exponential) return cov;
  const Eigen::Index b = static_cast<Eigen::Index>(map.backgroundAt()) + 1, c = b + 1;
  const double Bp = natural.values[static_cast<std::size_t>(b)], C = natural.values[static_cast<std::size_t>(c)];
  const double scale = std::exp(-map.hi / C);
  MatrixXd G = MatrixXd::Identity(cov.matrix.rows(), cov.matrix.cols());
  G(b, b) = scale;
  G(b, c) = Bp * scale * map.hi / (C * C);
  cov.matrix = G * cov.matrix * G.transpose();
  return cov;
}

// The covariance of the parameters neither fixed nor at a bound, from the sums over the points at
// the optimum (JᵀWJ and the sandwich's middle of all natural parameters in the result's order), the
// number of free parameters P (which sets the residual variance) and how the errors are estimated;
// written into the whole matrix, 0 in the rows and columns of the others, which have no error.
TCovariance CovarianceOfFree(const TNormalEquations& sums, std::size_t N, std::size_t P,
                             const std::vector<TParameterMark>& marks, TErrorEstimate estimate, bool scaled) {
  std::vector<Eigen::Index> moving;
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (!marks[i].fixed && marks[i].bound == TBoundState::Inside) moving.push_back(static_cast<Eigen::Index>(i));
  const Eigen::Index M = static_cast<Eigen::Index>(moving.size());
  MatrixXd JtJ(M, M), meat(M, M);
  for (Eigen::Index a = 0; a < M; ++a)
    for (Eigen::Index b = 0; b < M; ++b) {
      const Eigen::Index i = moving[static_cast<std::size_t>(a)], j = moving[static_cast<std::size_t>(b)];
      JtJ(a, b) = sums.JtJ(i, j);
      meat(a, b) = sums.meat(i, j);
    }
  // The variance divides by the points less every free parameter, those at a bound included.
  const double dof = static_cast<double>(N) - static_cast<double>(P);
  TCovariance part = estimate == TErrorEstimate::Sandwich
                         ? SandwichCovariance(JtJ, meat, N)
                         : CovarianceFromNormal(JtJ, N, scaled ? sums.sumOfSquares / dof : 1.0);
  if (!part.determined) return part;
  if (estimate == TErrorEstimate::Sandwich) part.matrix *= (static_cast<double>(N) - static_cast<double>(M)) / dof;
  TCovariance whole = part;
  whole.matrix = MatrixXd::Zero(sums.JtJ.rows(), sums.JtJ.cols());
  for (Eigen::Index a = 0; a < M; ++a)
    for (Eigen::Index b = 0; b < M; ++b)
      whole.matrix(moving[static_cast<std::size_t>(a)], moving[static_cast<std::size_t>(b)]) = part.matrix(a, b);
  return whole;
}

// The fitted curve at every point into fitted, and the sums over the points of the weighted
// residuals (measured - fit) wᵢ and of the model's derivatives wᵢ dfit/dp with respect to the natural
// parameters (in the result's order), with the sandwich's middle; wᵢ = 1/σᵢ from weights, 1 where
// it is empty. In chunks on every thread, so that the Jacobian of all points never exists.
TNormalEquations OptimumSums(const TParameterMap& map, const TNaturalParameters& natural, std::span<const double> T,
                             std::span<const double> I, std::span<const double> weights, std::span<double> fitted,
                             unsigned threads) {
  TLeastSquaresProblem problem;
  problem.points = T.size();
  problem.parameters = map.fullSize();
  problem.residuals = [&](const Eigen::VectorXd&, std::size_t from, std::size_t count, double* r, MatrixXd* jac) {
    const std::span<double> fit = fitted.subspan(from, count);
    EvaluateMapped(map, natural, T.subspan(from, count), fit, jac);
    for (std::size_t i = 0; i < count; ++i) {
      const double w = weights.empty() ? 1.0 : weights[from + i];
      r[i] = (I[from + i] - fit[i]) * w;
      if (jac) jac->row(static_cast<Eigen::Index>(i)) *= w;
    }
  };
  return SumNormalEquations(problem, Eigen::VectorXd::Zero(static_cast<Eigen::Index>(map.fullSize())), true, threads,
                            true);
}

// How the errors are estimated at an optimum with these residuals (Weights.h); spreadP gets the
// spread test's p where it decided.
TErrorEstimate ChosenEstimate(const TFitResult& r, double& spreadP) {
  if (r.options.errors != TErrorEstimate::Automatic) return r.options.errors;
  if (r.options.weights != TWeights::Unit) return TErrorEstimate::Classic;
  const TSpreadTest test = ResidualSpreadTest(r.fitted, r.residual);
  if (!test.usable) return TErrorEstimate::Classic;
  spreadP = test.p;
  return test.p < kSpreadLevel ? TErrorEstimate::Sandwich : TErrorEstimate::Classic;
}

// Poisson weights taken from the measured counts (σᵢ² = max(Iᵢ, 1)) pull the fit towards the points
// that happen to have counted low, which weigh more: on a peak of 1000 counts E comes out biased by
// most of its standard error. The search's optimum is therefore polished twice more with the
// variance the fitted curve expects, σᵢ² = max(fitᵢ, 1) (Pearson's χ²; Weights.h, PointSigma), and
// the errors use the same; other weights are returned as they are.
std::vector<double> ModelWeights(const TParameterMap& map, TSearch& search, std::span<const double> T,
                                 std::span<const double> I, const TFitOptions& options) {
  std::vector<double> weights = InverseSigmas(options.weights, I, options.sigma);
  if (options.weights != TWeights::Poisson) return weights;
  std::vector<double> fit(T.size());
  for (int pass = 0; pass < 2; ++pass) {
    EvaluateMapped(map, Decode(map, search.win.z), T, fit, nullptr);
    weights = InverseSigmas(TWeights::Poisson, fit, {});
    TStartOutcome polished = RunLevenbergMarquardt(map, T, I, search.win.z, options.cancel,
                                                   50 * (map.size() + 1), weights, options.threads);
    if (!polished.ran || !std::isfinite(polished.cost)) break;
    search.iterations += polished.iterations;
    search.evaluations += polished.evaluations;
    search.jacobianEvaluations += polished.jacobianEvaluations;
    search.win.z = polished.z;
    search.win.cost = polished.cost;
    search.win.converged = polished.converged;
  }
  EvaluateMapped(map, Decode(map, search.win.z), T, fit, nullptr);
  return InverseSigmas(TWeights::Poisson, fit, {});
}

// How far each Kitis peak is from the exact curve of its fitted parameters (TFittedPeak).
void AddApproximationDeviations(TFitResult& r, std::span<const double> T) {
  const TKinetics kinetics = r.model.kinetics;
  if (kinetics != TKinetics::GeneralOrder && kinetics != TKinetics::FirstOrderApprox) return;
  for (std::size_t k = 0; k < r.peaks.size() && k < r.model.peaks.size(); ++k) {
    const TGlowPeak& p = r.model.peaks[k];
    const double b = kinetics == TKinetics::GeneralOrder ? p.b : 1.0;
    const models::TDeviation d = models::MaxRelativeDeviation(
        {p.Im, p.E, p.Tm, b}, [&](double t) { return PeakIntensity(kinetics, p, t); }, T);
    if (std::isfinite(d.maximum)) r.peaks[k].approximation = TFittedPeak::TApproximation{d.maximum, d.T};
  }
}

// The result at the search's optimum: the model, the fitted curve and its figures, the estimates
// with their errors, the warnings.
TFitResult Finished(TFitResult r, const TParameterMap& map, const TSearch& search, std::span<const double> T,
                    std::span<const double> I, std::span<const double> weights) {
  r.parameters = map.size();
  r.bestStart = search.best;
  r.iterations = search.iterations;
  r.converged = search.win.converged;
  r.evaluations = search.evaluations;
  r.jacobianEvaluations = search.jacobianEvaluations;
  const TNaturalParameters optimum = Decode(map, search.win.z);
  const std::vector<std::size_t> order = AscendingTmOrder(optimum);
  const TNaturalParameters natural = Reordered(map, optimum, order);
  r.model = ModelOf(map, natural);
  r.startValues = ReportedValues(map, Reordered(map, Decode(map, search.start), order));

  const std::size_t N = T.size(), P = map.size();
  r.fitted.assign(N, 0.0);
  const TNormalEquations sums = OptimumSums(map, natural, T, I, weights, r.fitted, r.options.threads);
  const std::vector<TParameterMark> marks = ParameterMarks(map, natural, order);
  r.residual.resize(N);
  double ssr = 0;
  for (std::size_t i = 0; i < N; ++i) {
    r.residual[i] = I[i] - r.fitted[i];
    ssr += r.residual[i] * r.residual[i];
  }
  if (!std::isfinite(ssr) || !std::isfinite(sums.sumOfSquares))
    return Failed(r, "not_finite_at_optimum", "the model is not finite at the optimum");
  r.sumOfSquares = ssr;
  r.reducedChiSquare = sums.sumOfSquares / static_cast<double>(N - P);
  r.fom = FigureOfMerit(r.fitted, r.residual);
  r.aic = Aic(N, ssr, P);
  r.bic = Bic(N, ssr, P);

  r.errorsFrom = ChosenEstimate(r, r.spreadTestP);
  r.errorsScaled = r.options.weights == TWeights::Unit && r.errorsFrom == TErrorEstimate::Classic;
  const TCovariance cov = CovarianceOfFree(sums, N, P, marks, r.errorsFrom, r.errorsScaled);
  r.errorsDetermined = cov.determined;
  if (cov.determined) r.correlation = Correlation(ReportedCovariance(map, natural, cov));
  std::string why;
  if (!AddEstimates(r, map, natural, cov, marks, why)) return Failed(r, "derived_out_of_range", why);
  AddApproximationDeviations(r, T);
  MarkDoubtfulPeaks(r, T, I);
  r.warnings = FitWarnings(r, T, map.lo, map.hi, cov.why);
  r.status = TFitStatus::Fitted;
  return r;
}

}  // namespace

namespace {

// The fit's progress in thousandths of the whole, never falling back: each stage reports the
// fraction of the whole it has reached.
class TFitProgress {
 public:
  explicit TFitProgress(std::function<void(std::size_t, std::size_t)> report) : report_(std::move(report)) {}
  void operator()(double fraction) {
    if (!report_) return;
    std::lock_guard lock(mutex_);
    const auto done = static_cast<std::size_t>(std::clamp(std::floor(fraction * kTotal), 0.0, double(kTotal)));
    if (done <= last_ && !(done == 0 && last_ == 0)) return;
    last_ = done;
    report_(done, kTotal);
  }

 private:
  static constexpr std::size_t kTotal = 1000;
  std::function<void(std::size_t, std::size_t)> report_;
  std::mutex mutex_;
  std::size_t last_ = 0;
};

// Whether an optimum can stand as the result: it finishes (a finite model, frequency factors and
// areas), its covariance is determined, and no peak's E or Tm ended at a bound or has a frequency
// factor outside the plausible range.
bool UsableOptimum(const TFitResult& base, const TParameterMap& map, const TStartOutcome& outcome,
                   std::span<const double> T, std::span<const double> I, const TFitOptions& options) {
  TSearch search;
  search.win = outcome;
  search.start = outcome.start;
  const std::vector<double> weights = InverseSigmas(options.weights, I, options.sigma);
  const TFitResult r = Finished(base, map, search, T, I, weights);
  if (r.status != TFitStatus::Fitted || !r.errorsDetermined) return false;
  for (const TFittedPeak& p : r.peaks)
    if (p.E.bound != TBoundState::Inside || p.Tm.bound != TBoundState::Inside ||
        !(p.s.value >= kDefaultMinFrequency && p.s.value <= kDefaultMaxFrequency))
      return false;
  return true;
}

// The automatic count from the first search: the best count that finishes, or the failure.
TFitResult CountedFit(const TFitResult& base, const TParameterMap& map, const TSearch& first,
                      const std::vector<TGlowPeak>& start, const std::array<double, 3>& background,
                      std::span<const double> T, std::span<const double> I, const TFitOptions& options,
                      const TUsable& usable, TFitProgress& progress) {
  constexpr double kFirstSearch = 0.3;  // of the bar: the rest is the count's
  const std::vector<double> sigma = PointNoise(T, I, options.weights, options.sigma);
  const TPeakCount count =
      SearchPeakCount(map, first, start, background, T, I, sigma, options, usable,
                      [&](double f) { progress(kFirstSearch + (1 - kFirstSearch) * f); });
  if (count.cancelled) return Failed(base, "the fit was cancelled", TFitStatus::Cancelled);
  // The best count first; where it does not finish, the one accepted before it.
  for (auto step = count.accepted.rbegin(); step != count.accepted.rend(); ++step) {
    TSearch search = step->search;
    const std::vector<double> weights = ModelWeights(step->map, search, T, I, options);
    TFitResult r = Finished(base, step->map, search, T, I, weights);
    if (r.status != TFitStatus::Fitted) continue;
    r.evaluations = first.evaluations + count.evaluations;
    r.jacobianEvaluations = first.jacobianEvaluations + count.jacobianEvaluations;
    r.peakCount = count.stop;
    return r;
  }
  if (first.found) {
    TSearch search = first;
    const std::vector<double> weights = ModelWeights(map, search, T, I, options);
    TFitResult r = Finished(base, map, search, T, I, weights);
    if (r.status == TFitStatus::Fitted) r.peakCount = count.stop;
    return r;
  }
  return Failed(base, "no_finite_fit", "no start led to a finite fit");
}

}  // namespace

TFitResult FitGlowCurve(std::span<const double> T, std::span<const double> I, const TFitOptions& options) {
  TFitResult result;
  result.options = options;
  result.options.progress = nullptr;
  result.options.cancel = nullptr;
  result.options.sigma.clear();
  result.points = T.size();
  if (const std::optional<std::string> problem = InputProblem(T, I, options)) return Failed(result, "bad_input", *problem);
  const TEvenCurve even = MakeEvenCurve(T, I, options.background);
  if (even.y.empty()) return Failed(result, "bad_input", "the curve needs at least two different temperatures");
  double scale = 0;
  for (double v : I) scale = std::max(scale, std::fabs(v));
  if (!(scale > 0)) return Failed(result, "bad_input", "the curve is zero everywhere");

  if (const std::optional<std::string> problem = ConstraintsProblem(options, even.lo, even.hi))
    return Failed(result, "bad_constraints", *problem);
  const std::vector<TGlowPeak> start = ConstrainedStart(FindStartingPeaks(T, I, options), options);
  if (start.empty()) return Failed(result, "no_peak", "no peak stands out of the curve's noise");
  TParameterMap map;
  map.kinetics = options.kinetics;
  map.background = options.background;
  map.peaks = start.size();
  map.lo = even.lo;
  map.hi = even.hi;
  map.scale = scale;
  map.constraints = options.peakConstraints;
  map.backgroundConstraints = options.backgroundConstraints;
  map.minE = options.minE;
  map.maxE = options.maxE;
  result.parameters = map.size();
  if (T.size() <= map.size())
    return Failed(result, "too_few_points", std::to_string(T.size()) + " points cannot determine " + std::to_string(map.size()) +
                              " parameters");

  const bool automaticCount = !options.peakCount && options.peakAt.empty();
  TFitProgress progress(options.progress);
  TFitOptions searchOptions = options;
  searchOptions.progress = [&](std::size_t done, std::size_t total) {
    progress((automaticCount ? 0.3 : 1.0) * static_cast<double>(done) / static_cast<double>(total));
  };
  const TUsable usable = [&](const TParameterMap& m, const TStartOutcome& o) {
    return UsableOptimum(result, m, o, T, I, options);
  };
  const std::array<double, 3> background = ConstrainedBackground(
      StartingBackground(options.background, even, scale), options.backgroundConstraints);
  TSearch search = MultiStart(map, T, I, start, background, searchOptions, usable);
  if (search.cancelled) return Failed(result, "the fit was cancelled", TFitStatus::Cancelled);
  if (automaticCount) {
    TFitResult r = CountedFit(result, map, search, start, background, T, I, options, usable, progress);
    progress(1);
    return r;
  }
  if (!search.found) return Failed(result, "no_finite_fit", "no start led to a finite fit");
  const std::vector<double> weights = ModelWeights(map, search, T, I, options);
  progress(1);
  return Finished(std::move(result), map, search, T, I, weights);
}

}  // namespace tsc
