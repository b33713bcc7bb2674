#include "fit/GlowFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <Eigen/Core>

#include "fit/FitWarnings.h"
#include "fit/GoodnessOfFit.h"
#include "fit/MultiStart.h"
#include "fit/ParameterMap.h"
#include "fit/PeakCount.h"
#include "fit/StartValues.h"
#include "fit/Uncertainty.h"

namespace tsc {
namespace {

using Eigen::MatrixXd;

TEstimate Undetermined(double value) { return {value, std::numeric_limits<double>::quiet_NaN(), false}; }

TFitResult Failed(TFitResult result, std::string why, TFitStatus status = TFitStatus::Failed) {
  result.status = status;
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

// What makes T, I or the options unusable, if anything.
std::optional<std::string> InputProblem(std::span<const double> T, std::span<const double> I,
                                        const TFitOptions& options) {
  if (T.size() != I.size()) return "the temperature and intensity columns differ in length";
  for (std::size_t i = 0; i < T.size(); ++i)
    if (!std::isfinite(T[i]) || !std::isfinite(I[i]) || !(T[i] > 0))
      return "the curve holds a value that is not a finite number (or a temperature not above 0 K)";
  if (!(std::isfinite(options.beta) && options.beta > 0)) return "the heating rate is not a positive number";
  if (options.peakAt.size() > kMaxFitPeaks || options.peakCount.value_or(1) > kMaxFitPeaks ||
      (options.peakCount && *options.peakCount == 0))
    return "the number of peaks must be 1 to " + std::to_string(kMaxFitPeaks);
  return std::nullopt;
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

// Natural parameters in the result's order: per peak Im, E, Tm[, b], then A, B[, C] with B as in
// A + B T or A + B exp(T/C).
std::vector<double> ReportedValues(const TParameterMap& map, const TNaturalParameters& natural) {
  std::vector<double> values(natural.values.begin(), natural.values.begin() + map.backgroundAt());
  const TGlowModel model = ModelOf(map, natural);
  for (std::size_t i = 0; i < BackgroundParameterCount(map.background); ++i)
    values.push_back(model.backgroundParameters[i]);
  return values;
}

// The peaks with their errors and derived figures, the background with its errors; false when a
// frequency factor or area is out of the range of numbers (its failure text in why).
bool AddEstimates(TFitResult& r, const TParameterMap& map, const TNaturalParameters& natural,
                  const TCovariance& cov, std::string& why) {
  const std::size_t pp = map.perPeak();
  const auto estimate = [&](double value, std::size_t i) {
    return cov.determined ? TEstimate{value, cov.error(i)} : Undetermined(value);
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
    const TDerivedErrors trap = cov.determined ? PeakTrapErrors(map.kinetics, p, r.options.beta, cov.matrix, k * pp)
                                               : TDerivedErrors{PeakTrap(map.kinetics, p, r.options.beta)};
    out.s = derived(trap.value.s, trap.s);
    out.area = derived(trap.value.area, trap.area);
    out.n0 = derived(trap.value.n0, trap.n0);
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

// The result at the search's optimum: the model, the fitted curve and its figures, the estimates
// with their errors, the warnings.
TFitResult Finished(TFitResult r, const TParameterMap& map, const TSearch& search, std::span<const double> T,
                    std::span<const double> I) {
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
  MatrixXd J(static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(P));
  r.fitted.assign(N, 0.0);
  r.residual.assign(N, 0.0);
  EvaluateMapped(map, natural, T, r.fitted, &J);
  double ssr = 0;
  for (std::size_t i = 0; i < N; ++i) {
    r.residual[i] = I[i] - r.fitted[i];
    ssr += r.residual[i] * r.residual[i];
  }
  if (!std::isfinite(ssr)) return Failed(r, "the model is not finite at the optimum");
  r.sumOfSquares = ssr;
  r.reducedChiSquare = ssr / static_cast<double>(N - P);
  r.fom = FigureOfMerit(r.fitted, r.residual);
  r.aic = Aic(N, ssr, P);
  r.bic = Bic(N, ssr, P);

  const TCovariance cov = EstimateCovariance(J, ssr);
  r.errorsDetermined = cov.determined;
  if (cov.determined) r.correlation = Correlation(cov);
  std::string why;
  if (!AddEstimates(r, map, natural, cov, why)) return Failed(r, why);
  r.warnings = FitWarnings(r, T, map.lo, map.hi, cov.why);
  r.status = TFitStatus::Fitted;
  return r;
}

}  // namespace

TFitResult FitGlowCurve(std::span<const double> T, std::span<const double> I, const TFitOptions& options) {
  TFitResult result;
  result.options = options;
  result.options.progress = nullptr;
  result.options.cancel = nullptr;
  result.points = T.size();
  if (const std::optional<std::string> problem = InputProblem(T, I, options)) return Failed(result, *problem);
  const TEvenCurve even = MakeEvenCurve(T, I, options.background);
  if (even.y.empty()) return Failed(result, "the curve needs at least two different temperatures");
  double scale = 0;
  for (double v : I) scale = std::max(scale, std::fabs(v));
  if (!(scale > 0)) return Failed(result, "the curve is zero everywhere");

  const std::vector<TGlowPeak> start = FindStartingPeaks(T, I, options);
  if (start.empty()) return Failed(result, "no peak stands out of the curve's noise");
  TParameterMap map{options.kinetics, options.background, start.size(), even.lo, even.hi, scale};
  result.parameters = map.size();
  if (T.size() <= map.size())
    return Failed(result, std::to_string(T.size()) + " points cannot determine " + std::to_string(map.size()) +
                              " parameters");

  TSearch search = MultiStart(map, T, I, start, StartingBackground(options.background, even, scale), options);
  if (search.cancelled) return Failed(result, "the fit was cancelled", TFitStatus::Cancelled);
  if (!search.found) return Failed(result, "no start led to a finite fit");
  const bool automaticCount = !options.peakCount && options.peakAt.empty();
  if (automaticCount && !AddPeaksWhileBicFalls(map, search, T, I, options))
    return Failed(result, "the fit was cancelled", TFitStatus::Cancelled);
  return Finished(std::move(result), map, search, T, I);
}

}  // namespace tsc
