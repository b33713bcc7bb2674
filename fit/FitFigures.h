// What the fit window shows of a fit and hands on: the measurement it fits, a fitted figure with
// its error as its table writes it, and the entries a fitted peak sets in the main window.
#pragma once

#include <cstddef>
#include <string>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"

namespace tsc {

// A measured curve as the window opened it.
struct TMeasurement {
  std::string FileName;  // full path as opened, UTF-8
  TMeasuredCurve Curve;  // K, in the order of the file
};

// What a fitted peak sets in the main window's entries, in the window's units and constants: its
// computation uses its own k (kBoltzmann) and Nut/Beta with the numbers as entered, Beta in K/min.
// Every figure is short enough to read in its entry (at most kPeakEntryDigits significant digits).
struct TPeakEntries {
  double Et = 0;        // eV, for the window's k
  double Nut = 0;       // per minute (per unit of Beta's time)
  double Beta = 0;      // K/min
  double To = 0;        // K
  double Tend = 0;      // K
  double Interval = 0;  // K, the grid step; 0: none (the entry keeps its text)
};

// The significant digits of a sent Et, Nut and Beta: Et to six digits moves the window's peak by a
// millionth of Tm (0.0004 K at 400 K), far below any grid step; Nut is then chosen for that Et.
inline constexpr int kPeakEntryDigits = 6;
// The sent grid has about this many steps across the measurement, at least and at most 2.5 times.
inline constexpr double kPeakGridSteps = 500;

// value to `digits` significant digits, as the nearest double to that decimal: 0.9993712345 gives
// 0.999371 (digits 6). 0, and what is not finite, stay as they are.
double RoundToDigits(double value, int digits);

// The grid step for a curve from lo to hi (K): the largest of 1, 2 or 5 times a power of ten not
// above (hi - lo)/kPeakGridSteps, so 500 to 1250 steps: 300 to 500 gives 0.2, 280 to 460 gives
// 0.2, 300 to 301 gives 0.002. 0 when hi is not above lo or either is not finite.
double PeakGridStep(double lo, double hi);
// A figure to `digits` significant digits, trailing zeros dropped, with an exponent as the window
// writes one: 1234.5678 gives "1235", 1.2e-30 gives "1.2E-30".
std::string ShortNumber(double value, const TNumberFormat& numbers, int digits = 4);

// A fitted figure with its standard error as the table shows it: the error to two significant
// digits and the value to the same decimal place, in fixed notation from 0.001 to below 10^6 (at
// most nine decimals), otherwise with an exponent as the window writes one. A value is given to
// at most ten significant digits (an error below that, as from exact data, is written to two
// digits beside it), and to six where the error is 0. With "." as separator:
//   {1.2500123, 0.00031} gives "1.25001 ± 0.00031"      {385.0012, 0.013} gives "385.001 ± 0.013"
//   {1.9397e17, 3.21e15} gives "1.940E17 ± 3.2E15"       {7.1e-14, 0} gives "7.1E-14 ± 0"
//   {320, 4.9e-15} gives "320 ± 4.9E-15"                 {-0.001, 0.00025} gives "-0.00100 ± 0.00025"
std::string EstimateText(const TEstimate& estimate, const TNumberFormat& numbers);
// The two halves of EstimateText, for a table that puts them in columns of their own: {1.2500123,
// 0.00031} gives {"1.25001", "0.00031"}; an error that is not determined gives "?".
struct TEstimateTexts {
  std::string value, error;
};
TEstimateTexts EstimateTexts(const TEstimate& estimate, const TNumberFormat& numbers);

// What sending fitted peak k of r sets in the entries, converted so that the window computes the
// same curve: E/k and s/β stay as fitted.
//   Et = E k_window/k_CODATA (WindowEnergyOf), the fitted E being for CODATA's k;
//   Beta = the fit's β in K/min;
//   Nut = 60 × the first-order frequency factor per second that puts a first-order peak of the
//   fitted E at the fitted Tm, (βE/(kTm²)) exp(E/(kTm)) (the fitted s itself for first-order
//   kinetics; for general order, whose s is an effective s n0^(b-1) that a first-order calculation
//   cannot use, that of the first-order peak of the same E and Tm), so Nut/Beta = s/β;
//   Et and Beta to kPeakEntryDigits digits, Nut for the rounded Et (so that the peak stays at
//   the fitted Tm) and then to kPeakEntryDigits digits too;
//   Interval = PeakGridStep of the measured temperatures, To and Tend the lowest and highest
//   measured temperature rounded down and up to a multiple of it, so that the grid covers the
//   measurement and To, Tend and the grid temperatures are short numbers.
TPeakEntries PeakEntriesOf(const TFitResult& r, std::size_t k, const TMeasuredCurve& curve);

}  // namespace tsc
