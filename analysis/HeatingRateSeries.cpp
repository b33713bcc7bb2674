#include "analysis/HeatingRateSeries.h"

#include <algorithm>
#include <cmath>

namespace tsc {
namespace {

THeatingRateRow Row(const TSeriesCurve& c, std::optional<double> peakNear) {
  THeatingRateRow row;
  row.label = c.label;
  row.beta = c.beta;
  try {
    CheckCurve(c.points, 5);
  } catch (const EAnalysisError& e) {
    row.leftOut = e.what();
    return row;
  }
  std::size_t top = LargestPoint(c.points);
  const std::vector<std::size_t> maxima = ProminentMaxima(c.points);
  if (peakNear && !maxima.empty()) {
    top = *std::min_element(maxima.begin(), maxima.end(), [&](std::size_t a, std::size_t b) {
      return std::abs(c.points[a].T - *peakNear) < std::abs(c.points[b].T - *peakNear);
    });
  }
  row.gridTm = c.points[top].T;
  const std::optional<TCurvePoint> refined = RefinePeakTop(c.points, top);
  if (!(c.beta > 0 && std::isfinite(c.beta))) {
    row.leftOut = "the heating rate is not a positive number";
  } else if (!refined) {
    row.leftOut = "the maximum at " + Readable(row.gridTm) + " K cannot be refined (at an end of the curve or not a peak)";
  } else {
    row.Tm = refined->T;
  }
  return row;
}

}  // namespace

THeatingRateResult HeatingRateMethod(std::span<const TSeriesCurve> series, std::optional<double> peakNear) {
  THeatingRateResult r;
  std::vector<double> betas, tms;
  for (const TSeriesCurve& c : series) {
    r.rows.push_back(Row(c, peakNear));
    const THeatingRateRow& row = r.rows.back();
    if (row.Tm) {
      betas.push_back(row.beta);
      tms.push_back(*row.Tm);
    } else {
      r.notices.push_back({"heating_rate_row_left_out", row.label + " is left out: " + row.leftOut + "."});
    }
  }
  r.fit = FitHeatingRates(betas, tms, kCodataBoltzmannEv);
  if (!r.fit) {
    r.notices.push_back({"heating_rate_too_few_rates",
                         "The line needs at least three different heating rates with a peak temperature each "
                         "(and peaks that shift with the rate)."});
  }
  return r;
}

}  // namespace tsc
