// The heating-rate (peak-temperature) method on measured curves: the peak shifts with β as
// β E/(k Tm²) = s exp(−E/kTm) (first order), so ln(Tm²/β) against 1/(kTm) is a line of slope E and
// intercept ln(E/(k s)). Each Tm is refined from the points around the grid maximum (RefinePeakTop),
// not read off the grid; the line is the sweep's estimator (FitHeatingRates) with CODATA's k.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/CurveTools.h"
#include "analysis/MeasuredSeries.h"
#include "calc/PeakAnalysis.h"

namespace tsc {

struct THeatingRateRow {
  std::string label;
  double beta = 0;      // K/s
  double gridTm = 0;    // K, the grid maximum
  std::optional<double> Tm;  // K, refined; absent for a row left out
  std::string leftOut;  // why the row is not in the line (empty when it is)
};

struct THeatingRateResult {
  std::vector<THeatingRateRow> rows;
  // E (eV) and s (1/s, as frequency, with ln s and its standard error), from the rows with a Tm;
  // absent with fewer than three different β among them.
  std::optional<THeatingRateFit> fit;
  TNotices notices;  // "heating_rate_row_left_out", "heating_rate_too_few_rates"
};

// The peak of each curve is its prominent maximum nearest peakNear (K), or its largest point.
THeatingRateResult HeatingRateMethod(std::span<const TSeriesCurve> series, std::optional<double> peakNear = {});

}  // namespace tsc
