#include "analysis/JointFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <Eigen/Dense>

#include "analysis/CurveTools.h"
#include "calc/PhysicalConstants.h"
#include "fit/GlowFit.h"
#include "fit/GlowModel.h"
#include "fit/LeastSquares.h"
#include "fit/Uncertainty.h"

namespace tsc {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// fit/GlowModel's peak shapes and the joint fit both take E with CODATA's Boltzmann constant
// (kCodataBoltzmannEv), so an energy passes between them as it is.

// The series flattened: every curve's points one after the other, with where each curve begins.
// The parameters: E, ln s of each peak, then for each curve ln Im of each peak and its background.
struct TSeriesData {
  std::vector<double> T, I;
  std::vector<std::size_t> begin;  // curves + 1 entries
  std::vector<double> beta;
  std::vector<double> weight;  // per curve: each residual is multiplied by it (1 unweighted)
  std::size_t peaks = 0, backgroundCount = 0;

  std::size_t curves() const { return beta.size(); }
  std::size_t curveParameters() const { return peaks + backgroundCount; }
  std::size_t curveAt(std::size_t c) const { return 2 * peaks + c * curveParameters(); }
  std::size_t parameters() const { return curveAt(curves()); }
};

TSeriesData Flatten(std::span<const TSeriesCurve> series, std::size_t peaks, TJointBackground background) {
  TSeriesData d;
  d.peaks = peaks;
  d.backgroundCount = background == TJointBackground::Linear ? 2 : 0;
  d.begin.push_back(0);
  for (const TSeriesCurve& curve : series) {
    for (const TCurvePoint& p : curve.points) {
      d.T.push_back(p.T);
      d.I.push_back(p.I);
    }
    d.begin.push_back(d.T.size());
    d.beta.push_back(curve.beta);
  }
  d.weight.assign(series.size(), 1.0);
  return d;
}

// Tm and its derivatives with respect to E and ln s, from the peak condition written in xm = E/kTm:
// xm + 2 ln xm = L, L = ln(s E/(k β)). The left side is increasing and convex in u = ln xm, so
// Newton's method from a point where it is above L descends to the root without overshooting.
struct TPeakTemperature {
  double Tm = kNaN, dE = kNaN, dLnS = kNaN;
};

TPeakTemperature PeakTemperature(double E, double lnS, double beta) {
  const double L = lnS + std::log(E / (kCodataBoltzmannEv * beta));
  if (!(E > 0) || !(beta > 0) || !std::isfinite(L)) return {};
  double u = std::log(std::max(L, 1.0));
  for (int i = 0; i < 100; ++i) {
    const double step = (std::exp(u) + 2 * u - L) / (std::exp(u) + 2);
    u -= step;
    if (std::abs(step) <= 1e-15 * std::max(1.0, std::abs(u))) break;
  }
  const double xm = std::exp(u);
  TPeakTemperature t;
  t.Tm = E / (kCodataBoltzmannEv * xm);
  // Implicit differentiation of ln(βE/k) − 2 ln Tm − ln s + E/(k Tm) = 0.
  t.dE = t.Tm * (1 + xm) / (E * (2 + xm));
  t.dLnS = -t.Tm / (2 + xm);
  return t;
}

// The model over points [a, b) of curve c into m (b − a values), and where J is not null its
// columns into J's rows from `row` on.
void CurveModel(const TSeriesData& d, const Eigen::VectorXd& z, std::size_t c, std::size_t a, std::size_t b,
                double* m, Eigen::MatrixXd* J, std::size_t row) {
  const std::size_t n = b - a, at = d.curveAt(c);
  const std::span<const double> T(d.T.data() + a, n);
  std::fill(m, m + n, 0.0);
  std::vector<double> gIm(J ? n : 0), gE(J ? n : 0), gTm(J ? n : 0);
  double* columns[3] = {gIm.data(), gE.data(), gTm.data()};
  for (std::size_t p = 0; p < d.peaks; ++p) {
    const TPeakTemperature tm = PeakTemperature(z[2 * p], z[2 * p + 1], d.beta[c]);
    const TGlowPeak peak{std::exp(z[at + p]), z[2 * p], tm.Tm};
    AddPeakCurve(TKinetics::FirstOrder, peak, T, std::span<double>(m, n), J ? columns : nullptr);
    if (!J) continue;
    for (std::size_t i = 0; i < n; ++i) {
      (*J)(row + i, at + p) = gIm[i];
      (*J)(row + i, 2 * p) = gE[i] + gTm[i] * tm.dE;
      (*J)(row + i, 2 * p + 1) = gTm[i] * tm.dLnS;
    }
  }
  if (d.backgroundCount == 0) return;
  const double A = z[at + d.peaks], B = z[at + d.peaks + 1];
  for (std::size_t i = 0; i < n; ++i) {
    m[i] += A + B * T[i];
    if (J) {
      (*J)(row + i, at + d.peaks) = 1;
      (*J)(row + i, at + d.peaks + 1) = T[i];
    }
  }
}

// Weighted residuals (model − measured) × the curve's weight of the flattened points
// [from, from + count), which may span curves.
void SeriesResiduals(const TSeriesData& d, const Eigen::VectorXd& z, std::size_t from, std::size_t count, double* r,
                     Eigen::MatrixXd* J) {
  if (J) J->setZero();
  const std::size_t to = from + count;
  for (std::size_t c = 0; c < d.curves(); ++c) {
    const std::size_t a = std::max(from, d.begin[c]), b = std::min(to, d.begin[c + 1]);
    if (a >= b) continue;
    CurveModel(d, z, c, a, b, r + (a - from), J, a - from);
    for (std::size_t i = a; i < b; ++i) r[i - from] = (r[i - from] - d.I[i]) * d.weight[c];
    if (J && d.weight[c] != 1) J->middleRows(a - from, b - a) *= d.weight[c];
  }
}

// Each curve's noise: the root-mean-square residual at z, its points' share of the degrees of
// freedom (points − parameters of the whole fit) in the divisor. Empty where one is not above 0
// and finite (an exact curve), or there are no more points than parameters.
std::vector<double> CurveNoise(const TSeriesData& d, const Eigen::VectorXd& z) {
  const double N = static_cast<double>(d.T.size()), P = static_cast<double>(d.parameters());
  if (N <= P) return {};
  std::vector<double> noise;
  for (std::size_t c = 0; c < d.curves(); ++c) {
    const std::size_t a = d.begin[c], n = d.begin[c + 1] - a;
    std::vector<double> m(n);
    CurveModel(d, z, c, a, a + n, m.data(), nullptr, 0);
    double ssr = 0;
    for (std::size_t i = 0; i < n; ++i) ssr += (m[i] - d.I[a + i]) * (m[i] - d.I[a + i]);
    const double sigma = std::sqrt(ssr / (static_cast<double>(n) * (N - P) / N));
    if (!(sigma > 0) || !std::isfinite(sigma)) return {};
    noise.push_back(sigma);
  }
  return noise;
}

void Refuse(TJointFitResult& r, std::string code, std::string text) {
  r.fitted = false;
  r.notices.push_back({std::move(code), std::move(text)});
}

// What makes the series unusable for a joint fit, as a refusal in r; true when it is usable.
bool CheckSeries(std::span<const TSeriesCurve> series, TJointFitResult& r) {
  if (series.empty()) {
    Refuse(r, "joint_empty_series", "The series holds no curve to fit.");
    return false;
  }
  if (series.size() > kMaxJointCurves) {
    Refuse(r, "joint_too_many_curves", "A joint fit takes at most " + std::to_string(kMaxJointCurves) + " curves.");
    return false;
  }
  for (const TSeriesCurve& curve : series) {
    if (!(curve.beta > 0) || !std::isfinite(curve.beta)) {
      Refuse(r, "joint_bad_heating_rate", "The heating rate of '" + curve.label + "' is not a positive number.");
      return false;
    }
    try {
      CheckCurve(curve.points, kMinJointCurvePoints);
    } catch (const EAnalysisError& e) {
      Refuse(r, "joint_bad_curve", "'" + curve.label + "': " + e.what());
      return false;
    }
  }
  return true;
}

bool UsableTraps(const std::vector<TJointTrap>& traps) {
  if (traps.empty() || traps.size() > kMaxJointPeaks) return false;
  return std::all_of(traps.begin(), traps.end(), [](const TJointTrap& t) {
    return t.E > 0 && std::isfinite(t.E) && t.s > 0 && std::isfinite(t.s);
  });
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The traps of a single first-order fit of one curve, rising in Tm, E converted to CODATA's k and
// s from the peak condition with the curve's β in K/s.
std::vector<TJointTrap> SingleFitTraps(const TSeriesCurve& curve, const TJointFitOptions& options) {
  std::vector<double> T, I;
  for (const TCurvePoint& p : curve.points) {
    T.push_back(p.T);
    I.push_back(p.I);
  }
  TFitOptions fit;
  fit.kinetics = TKinetics::FirstOrder;
  fit.background = options.background == TJointBackground::Linear ? TBackground::Linear : TBackground::None;
  fit.peakCount = options.peakCount;
  fit.threads = options.threads;
  const TFitResult single = FitGlowCurve(T, I, fit);
  std::vector<TJointTrap> traps;
  if (single.status != TFitStatus::Fitted) return traps;
  for (const TFittedPeak& p : single.peaks) {
    const double E = p.E.value, x = E / (kCodataBoltzmannEv * p.Tm.value);
    traps.push_back({E, curve.beta * x / p.Tm.value * std::exp(x)});
  }
  return traps;
}

// The start from single fits: the most frequent peak count among them (the smaller on a tie), and
// per peak the median E and ln s over the curves whose fit has that count.
std::vector<TJointTrap> StartFromSingleFits(std::span<const TSeriesCurve> series, const TJointFitOptions& options) {
  std::vector<std::vector<TJointTrap>> fits;
  std::map<std::size_t, std::size_t> counts;
  for (const TSeriesCurve& curve : series) {
    fits.push_back(SingleFitTraps(curve, options));
    if (!fits.back().empty()) ++counts[fits.back().size()];
  }
  if (counts.empty()) return {};
  const auto best = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<TJointTrap> start;
  for (std::size_t p = 0; p < best->first; ++p) {
    std::vector<double> E, lnS;
    for (const auto& traps : fits) {
      if (traps.size() != best->first) continue;
      E.push_back(traps[p].E);
      lnS.push_back(std::log(traps[p].s));
    }
    start.push_back({Median(E), std::exp(Median(lnS))});
  }
  return start;
}

// Each curve's peak heights and background for the shared traps of z: the linear least squares of the
// curve on its peaks of height 1 and 1, T. A height that comes out not positive starts at 1e-3 of
// the curve's largest |I|.
void StartCurveParameters(const TSeriesData& d, Eigen::VectorXd& z) {
  for (std::size_t c = 0; c < d.curves(); ++c) {
    const std::size_t a = d.begin[c], n = d.begin[c + 1] - a, at = d.curveAt(c);
    for (std::size_t p = 0; p < d.peaks; ++p) z[at + p] = 0;
    if (d.backgroundCount) z[at + d.peaks] = z[at + d.peaks + 1] = 0;
    Eigen::MatrixXd J(n, d.parameters());
    std::vector<double> m(n);
    CurveModel(d, z, c, a, a + n, m.data(), &J, 0);
    const Eigen::MatrixXd X = J.middleCols(at, d.curveParameters());
    const Eigen::Map<const Eigen::VectorXd> y(d.I.data() + a, static_cast<Eigen::Index>(n));
    const Eigen::VectorXd coef = X.colPivHouseholderQr().solve(y);
    const double floor = 1e-3 * std::max(y.cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
    for (std::size_t p = 0; p < d.peaks; ++p) {
      const double Im = coef[p];
      z[at + p] = std::log(std::isfinite(Im) && Im > floor ? Im : floor);
    }
    for (std::size_t j = 0; j < d.backgroundCount; ++j)
      z[at + d.peaks + j] = std::isfinite(coef[d.peaks + j]) ? coef[d.peaks + j] : 0;
  }
}

// σ² (JᵀJ)⁻¹ from the normal equations, through JᵀJ with its columns scaled to unit length; not
// determined (empty) where a column is 0, the condition number of the scaled J exceeds
// kMaxCondition, or there are no more points than parameters.
Eigen::MatrixXd Covariance(const Eigen::MatrixXd& JtJ, double variance, std::size_t points) {
  const Eigen::Index n = JtJ.rows();
  if (n == 0 || points <= static_cast<std::size_t>(n) || !JtJ.allFinite() || !std::isfinite(variance)) return {};
  const Eigen::VectorXd diag = JtJ.diagonal();
  if ((diag.array() <= 0).any()) return {};
  const Eigen::VectorXd scale = diag.cwiseSqrt().cwiseInverse();
  const Eigen::MatrixXd S = scale.asDiagonal() * JtJ * scale.asDiagonal();
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(S);
  const Eigen::VectorXd lambda = eigen.eigenvalues();
  if (!(lambda[0] > 0) || std::sqrt(lambda[n - 1] / lambda[0]) > kMaxCondition) return {};
  const Eigen::MatrixXd inverse =
      eigen.eigenvectors() * lambda.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
  return variance * scale.asDiagonal() * inverse * scale.asDiagonal();
}

TJointValue ValueOf(const Eigen::VectorXd& z, const Eigen::MatrixXd& cov, std::size_t i) {
  TJointValue v{z[static_cast<Eigen::Index>(i)], std::nullopt};
  if (cov.size()) v.error = std::sqrt(std::max(0.0, cov(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i))));
  return v;
}

// ln x with its error to x with its first-order error.
TJointValue FromLog(TJointValue v) {
  const double x = std::exp(v.value);
  return {x, v.error ? std::optional<double>(*v.error * x) : std::nullopt};
}

void FillCurves(const TSeriesData& d, std::span<const TSeriesCurve> series, const Eigen::VectorXd& z,
                const Eigen::MatrixXd& cov, TJointFitResult& r) {
  for (std::size_t c = 0; c < d.curves(); ++c) {
    TJointCurve out;
    out.label = series[c].label;
    out.beta = d.beta[c];
    const std::size_t a = d.begin[c], b = d.begin[c + 1], at = d.curveAt(c);
    for (std::size_t p = 0; p < d.peaks; ++p) {
      out.Tm.push_back(PeakTemperature(z[2 * p], z[2 * p + 1], d.beta[c]).Tm);
      out.Im.push_back(FromLog(ValueOf(z, cov, at + p)));
    }
    for (std::size_t j = 0; j < d.backgroundCount; ++j) out.background.push_back(ValueOf(z, cov, at + d.peaks + j));
    out.fitted.resize(b - a);
    CurveModel(d, z, c, a, b, out.fitted.data(), nullptr, 0);
    for (std::size_t i = a; i < b; ++i) {
      out.residual.push_back(d.I[i] - out.fitted[i - a]);
      r.sumOfSquares += out.residual.back() * out.residual.back();
    }
    if (d.weight[c] != 1) out.noise = 1 / d.weight[c];
    r.curves.push_back(std::move(out));
  }
}

void FillResult(const TSeriesData& d, std::span<const TSeriesCurve> series, const TLeastSquaresOutcome& o,
                TJointFitResult& r) {
  r.fitted = true;
  r.points = d.T.size();
  r.parameters = d.parameters();
  r.residualVariance =
      r.points > r.parameters ? o.atBest.sumOfSquares / static_cast<double>(r.points - r.parameters) : kNaN;
  const Eigen::MatrixXd cov = Covariance(o.atBest.JtJ, r.residualVariance, r.points);
  r.errorsDetermined = cov.size() > 0;
  for (std::size_t p = 0; p < d.peaks; ++p) {
    const TJointValue lnS = ValueOf(o.z, cov, 2 * p + 1);
    r.peaks.push_back({ValueOf(o.z, cov, 2 * p), lnS, FromLog(lnS)});
  }
  FillCurves(d, series, o.z, cov, r);
}

void Warn(std::span<const TSeriesCurve> series, TJointFitResult& r) {
  if (!r.converged)
    r.notices.push_back({"joint_not_converged", "The joint fit stopped before it converged; its values are the best "
                                                "it reached."});
  if (!r.errorsDetermined)
    r.notices.push_back({"joint_errors_undetermined", "The data do not determine every parameter: the errors are "
                                                      "left out."});
  std::set<double> rates;
  for (const TSeriesCurve& curve : series) rates.insert(curve.beta);
  if (rates.size() < 2)
    r.notices.push_back({"joint_same_heating_rate", "All curves have the same heating rate: E and s are no better "
                                                    "determined than by one curve."});
}

// The least squares from z with every curve weighted alike, then, with per-curve weights, again from
// that optimum with each curve weighted by 1/its noise there. Nothing where the model is not finite
// at z.
std::optional<TLeastSquaresOutcome> Search(TSeriesData& d, const Eigen::VectorXd& z, const TJointFitOptions& options,
                                           TJointFitResult& r) {
  const TLeastSquaresProblem problem{d.T.size(), d.parameters(),
                                     [&d](const Eigen::VectorXd& zz, std::size_t from, std::size_t count, double* res,
                                          Eigen::MatrixXd* J) { SeriesResiduals(d, zz, from, count, res, J); }};
  TLeastSquaresSettings settings;
  settings.maxEvaluations = options.maxEvaluations;
  settings.threads = options.threads;
  TLeastSquaresOutcome o = MinimizeSumOfSquares(problem, z, settings);
  if (o.stop == TLeastSquaresStop::NotFinite && o.iterations == 0) return std::nullopt;
  r.evaluations = o.evaluations + o.jacobianEvaluations;
  if (options.weighting == TJointWeighting::PerCurve && d.curves() > 1) {
    const std::vector<double> noise = CurveNoise(d, o.z);
    for (std::size_t c = 0; c < noise.size(); ++c) d.weight[c] = 1 / noise[c];
    if (!noise.empty()) {
      o = MinimizeSumOfSquares(problem, o.z, settings);
      r.evaluations += o.evaluations + o.jacobianEvaluations;
    }
  }
  r.converged = o.converged();
  r.iterations = o.iterations;
  return o;
}

}  // namespace

double JointPeakTemperature(const TJointTrap& trap, double beta) {
  if (!(trap.s > 0) || !std::isfinite(trap.s) || !std::isfinite(beta)) return kNaN;
  return PeakTemperature(trap.E, std::log(trap.s), beta).Tm;
}

TJointFitResult JointFit(std::span<const TSeriesCurve> series, const TJointFitOptions& options) {
  TJointFitResult r;
  if (!CheckSeries(series, r)) return r;
  r.start = options.peaks.empty() ? StartFromSingleFits(series, options) : options.peaks;
  if (options.peaks.empty() && r.start.empty()) {
    Refuse(r, "joint_no_start", "No single fit of the curves found peaks to start from.");
    return r;
  }
  if (!UsableTraps(r.start)) {
    Refuse(r, "joint_bad_start", "The traps to start from must be 1 to " + std::to_string(kMaxJointPeaks) +
                                     ", each with E and s positive numbers.");
    return r;
  }
  TSeriesData d = Flatten(series, r.start.size(), options.background);
  Eigen::VectorXd z = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(d.parameters()));
  for (std::size_t p = 0; p < d.peaks; ++p) {
    z[2 * p] = r.start[p].E;
    z[2 * p + 1] = std::log(r.start[p].s);
  }
  StartCurveParameters(d, z);
  const std::optional<TLeastSquaresOutcome> o = Search(d, z, options, r);
  if (!o) {
    Refuse(r, "joint_bad_start", "The model is not finite at the traps to start from.");
    return r;
  }
  FillResult(d, series, *o, r);
  Warn(series, r);
  return r;
}

}  // namespace tsc
