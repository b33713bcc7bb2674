#include "analysis/ReleasedCharge.h"

#include <algorithm>
#include <cmath>

namespace tsc {
namespace {

TChargeFigures Figures(std::span<const TCurvePoint> p, const TChargeOptions& o) {
  CheckCurve(p, 2);
  TChargeFigures f;
  const double area = RemainingIntegrals(p).front();
  f.charge = area / o.beta;
  f.chargeStandardError = std::abs(area - TrapezoidIntegral(p)) / o.beta;
  if (o.area) {
    f.polarization = f.charge / *o.area;
    f.polarizationStandardError = f.chargeStandardError / *o.area;
    f.carriersPerArea = *f.polarization / kCodataElementaryCharge;
    f.carriersPerAreaStandardError = *f.polarizationStandardError / kCodataElementaryCharge;
  }
  return f;
}

}  // namespace

TChargeResult ReleasedCharge(std::span<const TCurvePoint> points, const TChargeOptions& o,
                             std::span<const std::vector<TCurvePoint>> peakCurves) {
  if (!(o.beta > 0 && std::isfinite(o.beta))) throw EAnalysisError("the heating rate must be a positive number of K/s");
  if (o.area && !(*o.area > 0 && std::isfinite(*o.area))) {
    throw EAnalysisError("the electrode area must be a positive number of m^2");
  }
  CheckCurve(points, 2);
  TChargeResult r;
  const std::vector<TCurvePoint> p = SubtractBackground(points, o.background, r.notices);
  r.whole = Figures(p, o);
  for (const auto& peak : peakCurves) r.peaks.push_back(Figures(peak, o));
  const double top = p[LargestPoint(p)].I;
  if (top > 0 && std::max(p.front().I, p.back().I) > kChargeEndFraction * top) {
    r.notices.push_back({"charge_curve_cut", "The current at an end of the curve is still above " +
                                                 Readable(100 * kChargeEndFraction) +
                                                 " % of its maximum: the charge beyond the measured range is missing."});
  }
  return r;
}

}  // namespace tsc
