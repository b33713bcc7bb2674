// A series of measured curves read at once, each with its label and heating rate (and, for a
// partial-heating or thermal-sampling series, the temperature it was heated to before), through the
// one reader of measured files (fit/MeasuredFile), with its rules for columns, units and comments.
//   {{"a.txt", "2 K/min", 2, KelvinPerMinute}} reads a.txt as a curve labelled "2 K/min" with β = 1/30 K/s.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/CurvePoint.h"
#include "calc/Notice.h"
#include "fit/MeasuredCurve.h"

namespace tsc {

enum class THeatingRateUnit { KelvinPerSecond, KelvinPerMinute };

// One curve of a series, in the units of the analyses: T in K, β in K/s.
struct TSeriesCurve {
  std::string label;
  double beta = 1;                 // K/s
  std::optional<double> stopT;     // K: the temperature heated to before this curve (partial heating)
  std::vector<TCurvePoint> points;
  TNotices notices;                // the reader's warnings ("measured_curve_warning")
};

struct TSeriesEntry {
  std::string file;   // "-" for standard input
  std::string label;  // empty: the file's name
  double beta = 1;    // in `unit`
  THeatingRateUnit unit = THeatingRateUnit::KelvinPerSecond;
  std::optional<double> stopT;  // in the series' temperature unit
};

// β in K/s: 2 K/min gives 1/30.
double HeatingRateInKelvinPerSecond(double beta, THeatingRateUnit unit);

// Reads every entry's file (ReadMeasuredFile, so its messages name the file). Raises EMeasuredFileError
// as ReadMeasuredFile does, and for a β that is not a positive finite number, naming the file.
std::vector<TSeriesCurve> ReadMeasuredSeries(std::span<const TSeriesEntry> entries,
                                             TTemperatureUnit unit = TTemperatureUnit::Kelvin);

}  // namespace tsc
