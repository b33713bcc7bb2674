#include "fit/FitWarnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "calc/PhysicalConstants.h"
#include "fit/GoodnessOfFit.h"

namespace tsc {
namespace {

std::string PeakName(std::size_t k) { return "peak " + std::to_string(k + 1); }

// x in at most `digits` significant digits (%g).
std::string Rounded(double x, int digits = 4) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

void PeakWarnings(const TFitResult& r, double lo, double hi, TNotices& w) {
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    const TFittedPeak& p = r.peaks[k];
    const double edge = 1e-3 * (hi - lo);
    if (p.Tm.value - lo < edge || hi - p.Tm.value < edge)
      w.push_back({"peak_at_edge", "The peak temperature of " + PeakName(k) + " is at the edge of the data (" +
                                       Rounded(p.Tm.value, 6) + " K): the peak may lie outside the measured range."});
    const TKineticsInfo& kinetics = KineticsInfo(r.model.kinetics);
    if (p.b && kinetics.parameterNames[3] == "b" &&
        (p.b->value > kinetics.shapeHi - 1e-3 || p.b->value < kinetics.shapeLo + 1e-3))
      w.push_back({"order_at_bound", "The order b of " + PeakName(k) + " is at its bound (" + Rounded(p.b->value, 5) + ")."});
    if (p.Im.error > p.Im.value || p.E.error > p.E.value)
      w.push_back({"peak_undetermined", "The data hardly determine " + PeakName(k) + ": its standard errors exceed its values."});
  }
}

void MergedPeakWarnings(const TFitResult& r, TNotices& w) {
  const std::vector<TGlowPeak>& peaks = r.model.peaks;
  for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
    const TGlowPeak& a = peaks[k];
    const TGlowPeak& b = peaks[k + 1];
    const double widthA = 2.5 * kCodataBoltzmannEv * a.Tm * a.Tm / a.E;
    const double widthB = 2.5 * kCodataBoltzmannEv * b.Tm * b.Tm / b.E;
    if (b.Tm - a.Tm < 0.2 * std::min(widthA, widthB))
      w.push_back({"peaks_merged", PeakName(k) + " and " + PeakName(k + 1) + " have merged (" + Rounded(a.Tm, 6) + " and " +
                                       Rounded(b.Tm, 6) + " K): the curve may hold fewer peaks."});
  }
}

void CorrelationWarnings(const TFitResult& r, TNotices& w) {
  const std::size_t pp = PeakParameterCount(r.model.kinetics);
  const std::size_t at = r.model.peaks.size() * pp;
  const auto& names = KineticsInfo(r.model.kinetics).parameterNames;
  const auto parameterName = [&](std::size_t i) -> std::string {
    if (i < at) return std::string(names[i % pp]) + " of " + PeakName(i / pp);
    return std::string("background ") + "ABC"[i - at];
  };
  // A background's A and B are always strongly correlated far from T = 0 K (the line's intercept
  // and slope); that pair says nothing about the data and is not named.
  const std::size_t P = r.correlation.size();
  for (std::size_t a = 0; a < P; ++a)
    for (std::size_t b = a + 1; b < P; ++b)
      if (std::fabs(r.correlation[a][b]) > kStrongCorrelation && !(a == at && b == at + 1))
        w.push_back({"strong_correlation", parameterName(a) + " and " + parameterName(b) + " are strongly correlated (" +
                                               Rounded(r.correlation[a][b], 3) + "): the data hardly tell them apart."});
}

// The runs are counted where the fit or the measured value reaches kRunsLevel of the fit's largest
// value. Below it, in the tails of a curve of counts (0, 1, 2 counts where the fit is well below
// one), a residual's sign is no coin toss: the count is mostly below the fit, and the tail's long
// run of one sign would read as structure that is not there.
constexpr double kRunsLevel = 0.01;

void RunsWarning(const TFitResult& r, std::span<const double> T, TNotices& w) {
  std::vector<double> t, residual;
  if (r.fitted.size() == r.residual.size() && r.residual.size() == T.size()) {
    double top = 0;
    for (double f : r.fitted) top = std::max(top, f);
    for (std::size_t i = 0; i < T.size(); ++i)
      if (std::max(r.fitted[i], r.fitted[i] + r.residual[i]) >= kRunsLevel * top) {
        t.push_back(T[i]);
        residual.push_back(r.residual[i]);
      }
  } else {
    t.assign(T.begin(), T.end());
    residual = r.residual;
  }
  const TRunsTest runs = RunsOfResiduals(t, residual);
  if (runs.usable && runs.z < kRunsZ && r.fom > 0.1)
    w.push_back({"residual_structure", "The residuals show structure (" + Rounded(runs.runs, 6) +
                                           " runs of one sign where about " + Rounded(runs.expected, 4) +
                                           " are expected): the model may miss a peak or the background."});
}

// ∫ |I| dT over the measured points by the trapezoid rule, in ascending T.
double MeasuredArea(std::span<const double> T, std::span<const double> I) {
  std::vector<std::size_t> order(std::min(T.size(), I.size()));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!std::is_sorted(T.begin(), T.begin() + static_cast<std::ptrdiff_t>(order.size())))
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  double area = 0;
  for (std::size_t i = 1; i < order.size(); ++i)
    area += 0.5 * (std::fabs(I[order[i]]) + std::fabs(I[order[i - 1]])) * (T[order[i]] - T[order[i - 1]]);
  return area;
}

// Whether a determined error exceeds its value.
bool Undetermined(const TEstimate& e) { return e.errorDetermined && !(e.error <= std::fabs(e.value)); }

// The strongest correlation of a parameter of peak k with another parameter, when above
// kStrongCorrelation in size: "E and peak 3's Tm are strongly correlated (0.995)".
std::string StrongestCorrelation(const TFitResult& r, std::size_t k) {
  const std::size_t pp = PeakParameterCount(r.model.kinetics), at = r.model.peaks.size() * pp;
  const auto& names = KineticsInfo(r.model.kinetics).parameterNames;
  const auto name = [&](std::size_t i) -> std::string {
    if (i < at) return (i / pp == k ? "" : PeakName(i / pp) + "'s ") + std::string(names[i % pp]);
    return std::string("the background's ") + "ABC"[i - at];
  };
  double best = kStrongCorrelation;
  std::string pair;
  for (std::size_t i = k * pp; i < (k + 1) * pp && i < r.correlation.size(); ++i)
    for (std::size_t j = 0; j < r.correlation[i].size(); ++j)
      if (j != i && std::fabs(r.correlation[i][j]) > best) {
        best = std::fabs(r.correlation[i][j]);
        pair = name(i) + " and " + name(j) + " are strongly correlated (" + Rounded(r.correlation[i][j], 3) + ")";
      }
  return pair;
}

}  // namespace

void MarkDoubtfulPeaks(TFitResult& r, std::span<const double> T, std::span<const double> I) {
  const double measured = MeasuredArea(T, I);
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    TFittedPeak& p = r.peaks[k];
    if (!r.errorsDetermined)
      p.marks.push_back({"undetermined", "The data do not determine its standard errors."});
    else if (Undetermined(p.Im) || Undetermined(p.E) || Undetermined(p.Tm) || (p.b && Undetermined(*p.b)) ||
             Undetermined(p.s))
      p.marks.push_back({"undetermined", "The data do not determine it: a standard error exceeds its value."});
    if (const std::string pair = StrongestCorrelation(r, k); !pair.empty())
      p.marks.push_back({"strongly_correlated", "Its " + pair + ": the data hardly tell them apart."});
    if (!(p.area.value >= 0 && p.area.value <= kMaxAreaRatio * measured))
      p.marks.push_back({"area_out_of_range", "Its area " + Rounded(p.area.value) + " lies outside 0 to " +
                                                  Rounded(kMaxAreaRatio) + " times the measured curve's area " +
                                                  Rounded(measured) + "."});
  }
}

TNotices FitWarnings(const TFitResult& r, std::span<const double> T, double lo, double hi, const std::string& why) {
  TNotices w;
  if (!r.converged)
    w.push_back({"not_converged",
                 "The fit did not converge within its limit of evaluations; the figures are those of its last step."});
  if (!r.errorsDetermined) {
    const std::size_t n = r.peaks.size();
    w.push_back({"errors_undetermined", "The data do not determine the standard errors (" + why +
                                            "): the curve may not support " + std::to_string(n) +
                                            (n == 1 ? " peak" : " peaks") + " with this kinetics and background."});
  }
  PeakWarnings(r, lo, hi, w);
  MergedPeakWarnings(r, w);
  CorrelationWarnings(r, w);
  RunsWarning(r, T, w);
  return w;
}

}  // namespace tsc
