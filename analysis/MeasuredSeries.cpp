#include "analysis/MeasuredSeries.h"

#include <cmath>

#include "fit/MeasuredFile.h"

namespace tsc {

double HeatingRateInKelvinPerSecond(double beta, THeatingRateUnit unit) {
  return unit == THeatingRateUnit::KelvinPerMinute ? beta / 60 : beta;
}

std::vector<TSeriesCurve> ReadMeasuredSeries(std::span<const TSeriesEntry> entries, TTemperatureUnit unit) {
  std::vector<TSeriesCurve> series;
  for (const TSeriesEntry& e : entries) {
    if (!(std::isfinite(e.beta) && e.beta > 0)) {
      throw EMeasuredFileError(e.file + ": the heating rate must be a positive number");
    }
    const TMeasuredCurve curve = ReadMeasuredFile(e.file, unit, 2);
    TSeriesCurve c;
    c.label = e.label.empty() ? e.file : e.label;
    c.beta = HeatingRateInKelvinPerSecond(e.beta, e.unit);
    if (e.stopT) c.stopT = unit == TTemperatureUnit::Celsius ? *e.stopT + kCelsiusZero : *e.stopT;
    c.points.reserve(curve.T.size());
    for (std::size_t i = 0; i < curve.T.size(); ++i) c.points.push_back({curve.T[i], curve.I[i]});
    for (const std::string& w : curve.warnings) c.notices.push_back({"measured_curve_warning", e.file + ": " + w});
    series.push_back(std::move(c));
  }
  return series;
}

}  // namespace tsc
