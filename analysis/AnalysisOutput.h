// What an analysis of measured curves gives: its figures with their standard errors, its tables,
// its plotted lines and its notices, made from the curves and the analysis' options; and its JSON
// ("method", "curves", "result", "tables", "lines", "notices", snake_case keys) and CSV (every
// plotted line as "line,x,y" rows, or the method's own rows) as tsccurve --analyse writes them and
// the analysis window saves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/AnalysisPlots.h"
#include "analysis/InitialRise.h"
#include "analysis/JointFit.h"
#include "analysis/MeasuredSeries.h"
#include "calc/Notice.h"

namespace tsc {

using TJson = nlohmann::ordered_json;

// The options of the methods beyond their curves; temperatures in K. Each method reads those it
// takes and leaves the others.
struct TAnalysisChoices {
  double fraction = kInitialRiseFraction;  // initial-rise, partial-heating: the top of the rising edge
  std::optional<double> windowLow, windowHigh, endT, peakNear, area, backgroundLevel;
  std::optional<std::string> backgroundCurve;  // a measured background's file
  bool celsius = false;                        // the background file's temperatures are in Celsius
  bool plotEnergy = false;                     // partial-heating: E against Tstop in place of Tm
  TJointFitOptions joint;                      // joint-fit (and charge with peaks): start and background
};

struct TFigure {
  std::string key, name;
  double value = 0;
  std::optional<double> error;
  std::string unit;
};

struct TTable {
  std::string key, name;
  std::vector<std::string> columns;  // the keys of the rows' fields, in order
  TJson rows = TJson::array();
};

struct TAnalysisOutput {
  std::vector<TFigure> figures;
  std::vector<TTable> tables;
  std::string xQuantity, yQuantity;  // the plotted axes, with units
  TStraightLinePlot plot;  // its lines, also those written but not drawn
  TNotices notices;
  std::optional<std::string> csvRows;  // a method's own CSV (its header first) in place of the lines
};

// A finite number, or null.
TJson Optional(const std::optional<double>& x);

// Runs the method ("initial-rise", "bucci", "heating-rate", "charge", "partial-heating",
// "thermal-sampling" or "joint-fit"; the single-curve methods read series[0]). Raises
// EAnalysisError where the method cannot give a result, EMeasuredFileError where the background
// file cannot be read.
TAnalysisOutput AnalysisOutput(std::string_view method, const TAnalysisChoices& choices,
                               const std::vector<TSeriesCurve>& series);

// The JSON text (indented, ending in a line break); `rateKnown` false writes each heating rate as null.
std::string AnalysisJson(std::string_view method, bool rateKnown, const std::vector<TSeriesCurve>& series,
                         const TAnalysisOutput& out);
// The CSV text: "# " lines with the method and the notices, then the rows.
std::string AnalysisCsv(std::string_view method, const TAnalysisOutput& out);

}  // namespace tsc
