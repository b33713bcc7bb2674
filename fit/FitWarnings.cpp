#include "fit/FitWarnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

void PeakWarnings(const TFitResult& r, double lo, double hi, std::vector<std::string>& w) {
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    const TFittedPeak& p = r.peaks[k];
    const double edge = 1e-3 * (hi - lo);
    if (p.Tm.value - lo < edge || hi - p.Tm.value < edge)
      w.push_back("The peak temperature of " + PeakName(k) + " is at the edge of the data (" + Rounded(p.Tm.value, 6) +
                  " K): the peak may lie outside the measured range.");
    if (p.b && (p.b->value > 1.999 || p.b->value < 1.001))
      w.push_back("The order b of " + PeakName(k) + " is at its bound (" + Rounded(p.b->value, 5) + ").");
    if (p.Im.error > p.Im.value || p.E.error > p.E.value)
      w.push_back("The data hardly determine " + PeakName(k) + ": its standard errors exceed its values.");
  }
}

void MergedPeakWarnings(const TFitResult& r, std::vector<std::string>& w) {
  const std::vector<TGlowPeak>& peaks = r.model.peaks;
  for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
    const TGlowPeak& a = peaks[k];
    const TGlowPeak& b = peaks[k + 1];
    const double widthA = 2.5 * kBoltzmann * a.Tm * a.Tm / (a.E * kElementaryCharge);
    const double widthB = 2.5 * kBoltzmann * b.Tm * b.Tm / (b.E * kElementaryCharge);
    if (b.Tm - a.Tm < 0.2 * std::min(widthA, widthB))
      w.push_back(PeakName(k) + " and " + PeakName(k + 1) + " have merged (" + Rounded(a.Tm, 6) + " and " +
                  Rounded(b.Tm, 6) + " K): the curve may hold fewer peaks.");
  }
}

void CorrelationWarnings(const TFitResult& r, std::vector<std::string>& w) {
  const std::size_t pp = PeakParameterCount(r.model.kinetics);
  const std::size_t at = r.model.peaks.size() * pp;
  const char* names[] = {"Im", "E", "Tm", "b"};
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
        w.push_back(parameterName(a) + " and " + parameterName(b) + " are strongly correlated (" +
                    Rounded(r.correlation[a][b], 3) + "): the data hardly tell them apart.");
}

void RunsWarning(const TFitResult& r, std::span<const double> T, std::vector<std::string>& w) {
  const TRunsTest runs = RunsOfResiduals(T, r.residual);
  if (runs.usable && runs.z < kRunsZ && r.fom > 0.1)
    w.push_back("The residuals show structure (" + Rounded(runs.runs, 6) + " runs of one sign where about " +
                Rounded(runs.expected, 4) + " are expected): the model may miss a peak or the background.");
}

}  // namespace

std::vector<std::string> FitWarnings(const TFitResult& r, std::span<const double> T, double lo, double hi,
                                     const std::string& why) {
  std::vector<std::string> w;
  if (!r.converged)
    w.push_back("The fit did not converge within its limit of evaluations; the figures are those of its last step.");
  if (!r.errorsDetermined) {
    const std::size_t n = r.peaks.size();
    w.push_back("The data do not determine the standard errors (" + why + "): the curve may not support " +
                std::to_string(n) + (n == 1 ? " peak" : " peaks") + " with this kinetics and background.");
  }
  PeakWarnings(r, lo, hi, w);
  MergedPeakWarnings(r, w);
  CorrelationWarnings(r, w);
  RunsWarning(r, T, w);
  return w;
}

}  // namespace tsc
