#include "analysis/MeasuredSeries.h"

#include <cmath>

#include "fit/MeasuredFile.h"

namespace tsc {

namespace {

double RateOf(const TSeriesEntry& e, const TMeasuredCurve& curve) {
  double beta = 0;
  if (e.beta) {
    beta = RatePerSecond(*e.beta, e.unit);
  } else if (curve.heatingRate) {
    beta = curve.heatingRate->beta;
  } else {
    throw EMeasuredFileError("no_heating_rate", e.file + ": give the heating rate or choose the time column");
  }
  if (!(std::isfinite(beta) && beta > 0)) {
    throw EMeasuredFileError("bad_heating_rate", e.file + ": the heating rate must be a positive number");
  }
  return beta;
}

}  // namespace

std::vector<TSeriesCurve> ReadMeasuredSeries(std::span<const TSeriesEntry> entries, TTemperatureUnit unit) {
  std::vector<TSeriesCurve> series;
  for (const TSeriesEntry& e : entries) {
    if (e.beta && !(std::isfinite(*e.beta) && *e.beta > 0)) {
      throw EMeasuredFileError("bad_heating_rate", e.file + ": the heating rate must be a positive number");
    }
    TMeasuredReadOptions options;
    options.unit = unit;
    options.minPoints = 2;
    options.columns = e.columns;
    const TMeasuredCurve curve = ReadMeasuredFile(e.file, options);
    TSeriesCurve c;
    c.label = e.label.empty() ? e.file : e.label;
    c.beta = RateOf(e, curve);
    if (e.stopT) c.stopT = unit == TTemperatureUnit::Celsius ? *e.stopT + kCelsiusZero : *e.stopT;
    c.points.reserve(curve.T.size());
    for (std::size_t i = 0; i < curve.T.size(); ++i) c.points.push_back({curve.T[i], curve.I[i]});
    for (const TNotice& w : curve.warnings) c.notices.push_back({w.code, e.file + ": " + w.text});
    series.push_back(std::move(c));
  }
  return series;
}

}  // namespace tsc
