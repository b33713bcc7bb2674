// A measured glow curve read from text: two columns T and I.
//
// Columns are separated by blanks, tabs, commas or semicolons (runs of blanks count as one, each
// comma or semicolon as one); lines end in LF or CR LF; empty lines and lines whose first non-blank
// character is '#' are skipped; one header line (a first non-comment line that is not two
// numbers) is allowed; columns after the second are ignored. Numbers are C-locale decimals
// ("1.5", "-2e-3", "7.05071036073662E-21"), so the result lines of this program and the CSV of
// tsccurve read as they are.
//   "T (K),I\n300,1e-12\n301,2e-12\n" gives two points and no warning.
//   "300 1\n299 2\n" gives two points and a warning that the temperature steps back at line 2.
//   "300 1\n301 x\n" raises: "line 2: 'x' is not a number".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tsc {

// A text that is not a usable measured curve. The message names the line (counted from 1) where one
// is at fault.
class EMeasuredCurveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TTemperatureUnit { Kelvin, Celsius };
// Celsius temperatures become kelvin by adding this.
inline constexpr double kCelsiusZero = 273.15;

struct TMeasuredCurve {
  std::vector<double> T;  // K, in the order of the file
  std::vector<double> I;
  std::vector<std::string> warnings;  // in plain words, one sentence each
};

// Reads text (the whole file). Raises EMeasuredCurveError for a field that is not a number, a line
// with one column, a non-finite value, a temperature at or below 0 K, a second header line, or
// fewer than minPoints points (the message says how many the fit needs).
TMeasuredCurve ReadMeasuredCurve(std::string_view text, TTemperatureUnit unit = TTemperatureUnit::Kelvin,
                                 std::size_t minPoints = 1);

}  // namespace tsc
