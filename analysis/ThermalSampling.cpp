#include "analysis/ThermalSampling.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>

namespace tsc {
namespace {

// A line's variance at x, never zero (a line of exact points still carries its rounding).
double VarianceAt(const TBucciResult& l, double x) {
  const double v = l.lnTau0StandardError * l.lnTau0StandardError + x * x * l.EStandardError * l.EStandardError +
                   2 * x * l.covariance;
  const double rounding = 1e-12 * (std::abs(l.lnTau0) + std::abs(l.E * x));
  return std::max(v, rounding * rounding);
}

// One weighted least-squares step for (x, L) with weights fixed; false for parallel lines.
bool Solve(std::span<const TBucciResult> lines, const std::vector<double>& w, TCompensationPoint& c, double& x,
           double& varX, double& varL, double& covXL) {
  // Residual r_i = a_i + E_i x − L; normal equations for (x, L).
  double sw = 0, swE = 0, swEE = 0, swa = 0, swEa = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double E = lines[i].E, a = lines[i].lnTau0;
    sw += w[i];
    swE += w[i] * E;
    swEE += w[i] * E * E;
    swa += w[i] * a;
    swEa += w[i] * E * a;
  }
  // [swEE −swE; −swE sw] (x, L) = (−swEa, swa)
  const double det = swEE * sw - swE * swE;
  if (!(det > 1e-12 * swEE * sw)) return false;
  x = (-swEa * sw + swE * swa) / det;
  c.lnTauC = (swEE * swa - swE * swEa) / det;
  varX = sw / det;
  varL = swEE / det;
  covXL = swE / det;
  return true;
}

}  // namespace

std::optional<TCompensationPoint> CompensationPoint(std::span<const TBucciResult> lines) {
  const std::size_t n = lines.size();
  if (n < 2) return std::nullopt;
  std::vector<double> w(n, 1.0);
  TCompensationPoint c;
  double x = 0, varX = 0, varL = 0, covXL = 0;
  for (int iteration = 0; iteration < 8; ++iteration) {
    if (!Solve(lines, w, c, x, varX, varL, covXL)) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) w[i] = 1 / VarianceAt(lines[i], x);
  }
  if (!Solve(lines, w, c, x, varX, varL, covXL) || !(x > 0)) return std::nullopt;
  c.chiSquare = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = lines[i].lnTau0 + lines[i].E * x - c.lnTauC;
    c.chiSquare += w[i] * r * r;
  }
  c.degreesOfFreedom = n - 2;
  const double scale = c.degreesOfFreedom > 0 ? std::max(1.0, c.chiSquare / static_cast<double>(c.degreesOfFreedom)) : 1.0;
  c.Tc = 1 / (kCodataBoltzmannEv * x);
  c.TcStandardError = std::sqrt(varX * scale) / (kCodataBoltzmannEv * x * x);
  c.lnTauCStandardError = std::sqrt(varL * scale);
  c.tauC = std::exp(c.lnTauC);
  return c;
}

TThermalSamplingResult ThermalSampling(std::span<const TSeriesCurve> series, const TBucciOptions& options) {
  TThermalSamplingResult r;
  std::vector<TBucciResult> fitted;
  for (const TSeriesCurve& curve : series) {
    TSampledLine line{curve.label, std::nullopt, {}};
    TBucciOptions o = options;
    o.beta = curve.beta;
    try {
      line.bucci = BucciPlot(curve.points, o);
      fitted.push_back(*line.bucci);
    } catch (const EAnalysisError& e) {
      line.leftOut = e.what();
      r.notices.push_back({"thermal_sampling_line_left_out", curve.label + " gives no line: " + line.leftOut + "."});
    }
    r.lines.push_back(std::move(line));
  }
  r.compensation = CompensationPoint(fitted);
  if (fitted.size() >= 2 && !r.compensation) {
    r.notices.push_back({"compensation_lines_parallel", "The lines do not cross: there is no compensation point."});
  } else if (r.compensation && r.compensation->degreesOfFreedom == 0) {
    r.notices.push_back({"compensation_untested", "Two lines always cross: whether the levels share a compensation "
                                                  "point needs three lines or more."});
  } else if (r.compensation) {
    const boost::math::chi_squared chi(static_cast<double>(r.compensation->degreesOfFreedom));
    const double limit = boost::math::quantile(chi, kCompensationLevel);
    if (r.compensation->chiSquare > limit) {
      r.notices.push_back({"compensation_lines_do_not_meet",
                           "The lines do not meet in one point within their errors (chi-square " +
                               Readable(r.compensation->chiSquare) + " for " +
                               std::to_string(r.compensation->degreesOfFreedom) + " degrees of freedom, above " +
                               Readable(limit) + "): the compensation point is not a property of these levels."});
    }
  }
  return r;
}

}  // namespace tsc
