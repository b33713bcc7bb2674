#include "fit/FitFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "calc/PhysicalConstants.h"
#include "calc/ResultText.h"
#include "fit/GlowModel.h"

namespace tsc {
namespace {

// The largest temperature whose multiples of a grid step are written as short decimals (K).
constexpr double kLongestGridEnd = 1e12;

// The most significant digits a value of the table shows: an error far below the value's last
// digit (a fit of exact data) gives no more.
constexpr int kMaxEstimateDigits = 10;

// A number written by printf's %E in the window's way: "1.940E+17" gives "1.940E17", "2.3E-05"
// gives "2.3E-5", with the decimal separator of `numbers`.
std::string WindowNumber(std::string text, const TNumberFormat& numbers) {
  if (const std::size_t e = text.find('E'); e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
  }
  std::replace(text.begin(), text.end(), '.', numbers.decimalSeparator);
  return text;
}

std::string Printed(const char* format, int digits, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, digits, value);
  return text;
}

}  // namespace

std::string ShortNumber(double value, const TNumberFormat& numbers, int digits) {
  return WindowNumber(Printed("%.*G", digits, value), numbers);
}

TEstimateTexts EstimateTexts(const TEstimate& e, const TNumberFormat& numbers) {
  if (!std::isfinite(e.value)) return {ValueText(e.value, numbers), "?"};
  if (!(e.error > 0) || !std::isfinite(e.error)) {
    const std::string error = e.error == 0 ? "0" : "?";
    return {ShortNumber(e.value, numbers, 6), error};
  }
  // The place of the error's second significant digit: the last one either is written to.
  const int last = static_cast<int>(std::floor(std::log10(e.error))) - 1;
  const double size = std::fabs(e.value);
  const int magnitude = e.value != 0 ? static_cast<int>(std::floor(std::log10(size))) : last;
  if (magnitude - last + 1 > kMaxEstimateDigits)
    return {ShortNumber(e.value, numbers, kMaxEstimateDigits), ShortNumber(e.error, numbers, 2)};
  if ((size == 0 || (size >= 1e-3 && size < 1e6)) && last >= -9) {
    const int decimals = std::max(0, -last);
    return {WindowNumber(Printed("%.*f", decimals, e.value), numbers), WindowNumber(Printed("%.*f", decimals, e.error), numbers)};
  }
  return {WindowNumber(Printed("%.*E", std::max(0, magnitude - last), e.value), numbers),
          WindowNumber(Printed("%.*E", 1, e.error), numbers)};
}

std::string EstimateText(const TEstimate& e, const TNumberFormat& numbers) {
  const TEstimateTexts texts = EstimateTexts(e, numbers);
  return texts.value + " ± " + texts.error;
}

double RoundToDigits(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) return value;
  return std::strtod(Printed("%.*E", std::max(0, digits - 1), value).c_str(), nullptr);
}

double PeakGridStep(double lo, double hi) {
  const double raw = (hi - lo) / kPeakGridSteps;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(raw > 0) || !std::isfinite(raw)) return 0;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  // The power of ten as printed, so that 0.2 is the double nearest 0.2 and not 2 x 0.1.
  for (const double mantissa : {5.0, 2.0, 1.0}) {
    const double step = RoundToDigits(mantissa * decade, 1);
    if (step <= raw * (1 + 1e-12)) return step;
  }
  return RoundToDigits(decade, 1);
}

namespace {

// The measured span with its ends on multiples of the grid step (lo rounded down, hi up), written
// as short decimals; the bare ends where the curve has no step.
void SetGrid(TPeakEntries& entries, const TMeasuredCurve& curve) {
  if (curve.T.empty()) return;
  const auto [lo, hi] = std::minmax_element(curve.T.begin(), curve.T.end());
  entries.To = *lo;
  entries.Tend = *hi;
  const double step = PeakGridStep(*lo, *hi);
  entries.Interval = step;
  // Temperatures beyond any instrument's keep their digits: a multiple of the step is written out
  // in full below.
  if (step == 0 || std::fabs(*lo) > kLongestGridEnd || std::fabs(*hi) > kLongestGridEnd) return;
  // A multiple of the step written to the step's decimal places: 1500 x 0.2 gives 300, never
  // 300.00000000000006.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step))));
  const auto multiple = [&](double steps) {
    return std::strtod(Printed("%.*f", decimals, steps * step).c_str(), nullptr);
  };
  // An end on a multiple already (2.51 on 0.01, 251 steps less a rounding error) stays there.
  entries.To = multiple(std::floor(*lo / step + 1e-9));
  entries.Tend = multiple(std::ceil(*hi / step - 1e-9));
  // A rounding error in the division never leaves a measured end outside the grid.
  if (entries.To > *lo) entries.To = multiple(std::floor(*lo / step) - 1);
  if (entries.Tend < *hi) entries.Tend = multiple(std::ceil(*hi / step) + 1);
}

}  // namespace

TPeakEntries PeakEntriesOf(const TFitResult& r, std::size_t k, const TMeasuredCurve& curve) {
  TGlowPeak p = r.model.peaks.at(k);
  TPeakEntries entries;
  const double betaPerSecond = RatePerSecond(r.options.beta, r.options.betaUnit);
  entries.Et = RoundToDigits(WindowEnergyOf(p.E), kPeakEntryDigits);
  entries.Beta = RoundToDigits(60 * betaPerSecond, kPeakEntryDigits);
  // The frequency factor that puts the rounded energy's first-order peak at the fitted Tm, for
  // the rate as sent.
  p.E = CodataEnergyOf(entries.Et);
  entries.Nut = RoundToDigits(60 * PeakTrap(TKinetics::FirstOrder, p, entries.Beta / 60).s, kPeakEntryDigits);
  SetGrid(entries, curve);
  return entries;
}

}  // namespace tsc
