// The text forms of a curve and of its peak analysis: the peak report as readable text and as JSON,
// the points as CSV and as JSON with numbers that read back to the very doubles, and the rows of a
// sweep. Every form is written in pieces to a sink, so a long curve is never held as one text.
//
//   ExactNumberText(0.1) == "0.1"   ExactNumberText(7.1e-21) == "7.1e-21"   ExactNumberText(200) == "200"
//   ExactNumberText(1e8) == "1e+08"   ExactNumberText(0.1 + 0.2) == "0.30000000000000004"
//
// Numbers in the CSV, TSV and JSON forms always use "." (their readers expect it); only the grid
// maximum's peak-box text follows the number format's decimal separator, as the peak box does. The
// readable peak report, written for a person, uses the format's decimal separator throughout.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/EntryFields.h"
#include "calc/NumberFormat.h"
#include "calc/PeakAnalysis.h"
#include "calc/TextSink.h"
#include "calc/TscCalculator.h"

namespace tsc {

// The shortest text that reads back (strtod, Python float) as the same double; "inf", "-inf" and
// "nan" for the non-finite.
std::string ExactNumberText(double x);

// The entries of one calculation: the texts as entered and the doubles read from them.
struct TCurveInputs {
  TEntryTexts texts;
  TTscParameters values;
};

// The peak report as lines "name: value unit", then one "warning: " line per warning; LF breaks.
// Every number in it, those inside the warnings too, has the decimal separator of `format`.
std::string PeakReportText(const TPeakReport& report, const TNumberFormat& format);
// The peak report as one JSON object (absent figures are null, warnings a list of texts); the grid
// maximum's "text" is the peak box's text in `format`.
std::string PeakReportJson(const TPeakReport& report, const TNumberFormat& format);

// The points as CSV, LF line breaks: when inputs are given, one "# " comment line per entry
// ("# Et = 0.8 eV") and one naming the constants; then the header "T (K),I" and one row per point.
// Without inputs (points gathered from several calculations) only the header and the rows.
void WriteCurveCsv(std::span<const TCurvePoint> points, const TCurveInputs* inputs, const TTextSink& sink);

// The curve as one JSON object: "inputs" (per entry its text, value and unit), "constants" (k, q),
// "report" (PeakReportJson), "points" ([[T, I], ...]).
void WriteCurveJson(std::span<const TCurvePoint> points, const TCurveInputs& inputs, const TPeakReport& report,
                    const TNumberFormat& format, const TTextSink& sink);

// One calculation of a sweep: the swept quantity's value and the report of its curve, or the message
// of the error that ended its calculation (the report then is empty).
struct TSweepRow {
  double value;
  TPeakReport report;
  std::string error;
};

// The heating-rate estimate of a sweep and the rows it rests on: a row is left out when its curve
// failed, its peak has no refined Tm, or fewer than kMinPointsAcrossWidth grid points lie across its
// width (each with its reason); the fit is absent when the rows used hold fewer than
// kMinHeatingRates different β.
struct THeatingRateEstimate {
  std::optional<THeatingRateFit> fit;
  std::vector<double> used;
  std::vector<std::pair<double, std::string>> leftOut;
};
// The estimate of a sweep over Beta with at least kMinHeatingRates rows; nothing for any other sweep.
std::optional<THeatingRateEstimate> SweepHeatingRateFit(std::string_view quantity, std::span<const TSweepRow> rows);

// A sweep as TSV: a header row (the quantity's name, then the report's figures and "warnings"), one
// row per value with empty cells for absent figures (a failed row: every figure empty and
// "error: <message>" leading its warnings), and for a Beta sweep of three or more values "# " comment
// lines with the heating-rate estimate, its standard errors, the rows used and those left out.
void WriteSweepTsv(std::string_view quantity, std::span<const TSweepRow> rows, const TTextSink& sink);
// A sweep as one JSON object: "quantity", "rows" ([{"value", "report"}], a failed row with
// "report": null and "error") and, for a Beta sweep of three or more values, "heating_rate"
// ({"E", "frequency", "rms_residual", "E_standard_error", "ln_frequency",
// "ln_frequency_standard_error"} or null) and "heating_rate_rows" ({"used", "left_out", "note"}).
void WriteSweepJson(std::string_view quantity, std::span<const TSweepRow> rows, const TNumberFormat& format,
                    const TTextSink& sink);

}  // namespace tsc
