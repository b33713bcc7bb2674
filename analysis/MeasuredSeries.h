// A series of measured curves read at once, each with its label and heating rate (and, for a
// partial-heating or thermal-sampling series, the temperature it was heated to before), through the
// one reader of measured files (fit/MeasuredFile), with its rules for columns, units and comments.
// The heating rate is given per file, or measured from the file's time column where one is chosen.
//   {{"a.txt", "2 K/min", 2, KelvinPerMinute}} reads a.txt as a curve labelled "2 K/min" with β = 1/30 K/s.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calc/CurvePoint.h"
#include "calc/Notice.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"

namespace tsc {

// One curve of a series, in the units of the analyses: T in K, β in K/s.
struct TSeriesCurve {
  std::string label;
  double beta = 1;                 // K/s
  std::optional<double> stopT;     // K: the temperature heated to before this curve (partial heating)
  std::vector<TCurvePoint> points;
  TNotices notices;                // the reader's warnings, with their codes, the file named in the text
};

struct TSeriesEntry {
  std::string file;   // "-" for standard input
  std::string label;  // empty: the file's name
  // In `unit`; absent: the rate measured from the time column (columns.time must be chosen).
  std::optional<double> beta;
  TRateUnit unit = TRateUnit::KelvinPerSecond;
  std::optional<double> stopT;  // in the series' temperature unit
  TColumnChoice columns;        // as the reader takes them; empty for a two-column file
};

// Reads every entry's file (ReadMeasuredFile, so its messages name the file). Raises EMeasuredFileError
// as ReadMeasuredFile does, and, naming the file, with the code "bad_heating_rate" for a β that is not
// a positive finite number (given or measured) and "no_heating_rate" for an entry with neither β nor
// a time column.
std::vector<TSeriesCurve> ReadMeasuredSeries(std::span<const TSeriesEntry> entries,
                                             TTemperatureUnit unit = TTemperatureUnit::Kelvin);

}  // namespace tsc
