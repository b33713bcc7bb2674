// A measured glow curve read from text: the temperature and current columns, and where chosen, the
// time (which gives the measured heating rate) and the standard deviation of each current.
//
// Lines end in LF or CR LF; empty lines and lines whose first non-blank character is '#' are
// skipped; one header line (a first non-comment line whose first field is not a number) names the
// columns. How a line splits is decided once, by the first line that is not a comment:
// - one with a semicolon: fields are separated by semicolons and blanks, and a comma is a decimal
//   comma ("301,01;0,000368" is T 301.01, I 0.000368);
// - otherwise one with a tab: fields are separated by runs of tabs and blanks, a comma is a decimal
//   comma;
// - otherwise: fields are separated by runs of blanks, commas or both, each comma one separator
//   ("300,1" and "300 , 1" are two fields, "300,,1" three, the middle one empty).
// Numbers are decimals ("1.5", "-2e-3", "7.05071036073662E-21"), so the result lines of this
// program and the CSV of tsccurve read as they are; a field with both a decimal comma and a point
// is not a number. A file of two columns is T and I; a file of more columns is read only with
// the columns chosen (TColumnChoice), otherwise it is refused with a message that lists them.
//   "T (K),I\n300,1e-12\n301,2e-12\n" gives two points and no warning.
//   "300 1\n299 2\n" gives two points and a warning that the temperature steps back at line 2.
//   "300 1\n301 x\n" raises: "line 2: 'x' is not a number".
//   "t,T,I\n0,300,1\n" raises: "the file has 3 columns (t, T, I): choose the temperature and the
//   current by name or number", and with the choice "t=t,T,I" reads T, I and the time.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Notice.h"

namespace tsc {

// A text that is not a usable measured curve. The message names the line (counted from 1) where one
// is at fault; the code names the situation (see the function that raises it).
class EMeasuredCurveError : public std::runtime_error {
 public:
  EMeasuredCurveError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

enum class TTemperatureUnit { Kelvin, Celsius };
// Celsius temperatures become kelvin by adding this.
inline constexpr double kCelsiusZero = 273.15;

// Which column holds which quantity: each names a column by its header text (compared without
// regard to case, and also to the part before a unit in brackets, so "T" finds "T (K)") or by its
// number counted from 1. An empty one is not chosen. Temperature and current are needed whenever
// a choice is given.
struct TColumnChoice {
  std::string temperature, current;
  std::string time;   // seconds; gives the measured heating rate
  std::string sigma;  // the standard deviation of each current, in the current's unit
  bool empty() const { return temperature.empty() && current.empty() && time.empty() && sigma.empty(); }
};

// Reads a choice as typed after --columns: comma-separated items, each "ROLE=COLUMN" (roles T, I,
// t, sigma) or a bare column, the bare ones taken as T, then I.
//   "T,I" and "2,3" choose two columns; "t=1,T=2,I=3" and "T,I,sigma=dI" add the time or sigma.
// Raises EMeasuredCurveError (code "bad_column_choice") for an unknown role, a role given twice,
// an empty item, or a choice without T or I.
TColumnChoice ParseColumnChoice(std::string_view text);

struct TMeasuredReadOptions {
  TTemperatureUnit unit = TTemperatureUnit::Kelvin;
  std::size_t minPoints = 1;  // fewer raise EMeasuredCurveError
  TColumnChoice columns;
};

// The heating rate measured from the time column: the least-squares line T = T0 + beta t.
struct TMeasuredHeatingRate {
  double beta = 0;       // K/s
  double betaError = 0;  // its standard error, K/s
  double maxDeviation = 0;  // the largest |T - line| over the points, K
  // The largest relative difference between the rate over one tenth of the points and beta.
  double maxRateChange = 0;
};

// Above this relative change of the rate over a tenth of the points, or this deviation from the
// straight line (K), the reading warns that the heating is not linear ("heating_not_linear").
inline constexpr double kNonLinearRateChange = 0.05;
inline constexpr double kNonLinearDeviation = 0.5;

struct TMeasuredCurve {
  std::vector<double> T;      // K, in the order of the file
  std::vector<double> I;
  std::vector<double> sigma;  // one per point where a sigma column was chosen, else empty
  std::vector<double> t;      // s, one per point where a time column was chosen, else empty
  std::optional<TMeasuredHeatingRate> heatingRate;  // where a time column was chosen
  std::vector<std::string> columns;  // the header's names, or "1", "2"... without a header
  TNotices warnings;
};

// Reads text (the whole file). Raises EMeasuredCurveError with these codes:
//   not_a_number       a field that is not a number (or is empty)
//   missing_column     a line without the chosen column (or without the current)
//   not_finite         a value that is infinite or not a number
//   not_above_zero_kelvin  a temperature at or below 0 K
//   bad_sigma          a standard deviation that is not above 0
//   choose_columns     more than two columns and no choice
//   unknown_column     a chosen column that the file does not have
//   too_few_points     fewer than minPoints points
//   time_not_increasing  a time column whose values do not increase
// and warns "temperature_steps_back" and "heating_not_linear".
TMeasuredCurve ReadMeasuredCurve(std::string_view text, const TMeasuredReadOptions& options);
TMeasuredCurve ReadMeasuredCurve(std::string_view text, TTemperatureUnit unit = TTemperatureUnit::Kelvin,
                                 std::size_t minPoints = 1);

// The heating rate of the time and temperature columns, with its warning where it is not linear.
// Needs at least two points of different times.
TMeasuredHeatingRate MeasureHeatingRate(const std::vector<double>& t, const std::vector<double>& T);

}  // namespace tsc
