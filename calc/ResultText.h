// Every text the system makes of its numbers, and the one form it reads numbers from.
//
// All number texts start from the 18-digit decimal form of a double: the correctly rounded
// 18-significant-digit expansion 0.D x 10^E. The visible forms round D again, half away from zero,
// so a value is rounded twice, as the result files have always been written.
//
// With the format TNumberFormat{} ("." and ","):
//   ValueText(200) == "200"            ValueText(1.0/3) == "0.333333333333333"
//   ValueText(0.00001) == "1E-5"       ValueText(999999999999999.5) == "1E15"
//   TemperatureText(200) == "200.0"    TemperatureText(0.25) == ".3"
//   TemperatureText(-0.04) == ".0"     TemperatureText(1e18) == "1E18"
//   ResultLine({200, 7.1e-21}) == "200.0           7.1E-21"   (eleven spaces)
//   ChartValueText(1000) == "1,000"    ChartValueText(0.0005) == "0.001"
//   ParseEntry(" 12 ") == 12           ParseEntry("1e-") == 1      ParseEntry(".") == 0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calc/CurvePoint.h"
#include "calc/NumberFormat.h"

namespace tsc {

// The 18-digit decimal form of a finite non-zero x: digits[0] != '0', 10^(exponent-1) <= |x| <
// 10^exponent, |x| ~= 0.digits x 10^exponent, correctly rounded (ties to even).
struct TDecimal18 {
  char digits[18];
  int exponent;
};
TDecimal18 ToDecimal18(double x);

// General number form, 15 significant digits ("INF", "-INF", "NAN" for the non-finite).
std::string ValueText(double value, const TNumberFormat& format);
// Temperature form, picture "###.0": one decimal, no leading "0" before the separator.
std::string TemperatureText(double temperature, const TNumberFormat& format);
// TemperatureText(T), eleven spaces, ValueText(I); no line break.
std::string ResultLine(const TCurvePoint& point, const TNumberFormat& format);
// The peak box: the same text as the ResultLine of (temperature, imax).
std::string PeakText(double temperature, double imax, const TNumberFormat& format);
// Chart axis labels and legend rows, picture "#,##0.###".
std::string ChartValueText(double value, const TNumberFormat& format);

// Longest text ResultLine can make, and the fast form of it: writes the line for the given
// separator into out (at least kMaxResultLineLength bytes) and returns its length.
inline constexpr std::size_t kMaxResultLineLength = 64;
inline constexpr std::string_view kColumnGap = "           ";
std::size_t WriteResultLine(const TCurvePoint& point, char separator, char* out);
// The length of that line, without writing it (in about half the time): what counting the
// characters of many lines needs.
std::size_t ResultLineLength(const TCurvePoint& point);

// Reads an entry text:
//   spaces, [+|-], digits, [separator digits], [(E|e) [+|-] digits], spaces
// with at least one digit or the separator in the mantissa. Exponent digits stop being taken once
// the exponent reaches kMaxEntryExponent (a further digit is then left over and invalid).
// The value is rounded correctly to the nearest double.
// Raises EConvertError("'text' は浮動小数点数ではありません") for any other text, or when the digits
// or the value exceed the 80-bit extended range (about 1.19e4932); EOverflow when the value rounds
// beyond the largest double. A value too small for any double gives zero with its sign.
inline constexpr int kMaxEntryExponent = 500;
double ParseEntry(std::string_view text, const TNumberFormat& format);

}  // namespace tsc
