#include "fit/FitFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calc/PhysicalConstants.h"
#include "calc/ResultText.h"
#include "fit/GlowModel.h"

namespace tsc {
namespace {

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

TPeakEntries PeakEntriesOf(const TFitResult& r, std::size_t k, const TMeasuredCurve& curve) {
  const TGlowPeak& p = r.model.peaks.at(k);
  TPeakEntries entries;
  const double betaPerSecond = RatePerSecond(r.options.beta, r.options.betaUnit);
  entries.Et = WindowEnergyOf(p.E);
  entries.Beta = 60 * betaPerSecond;
  entries.Nut = 60 * PeakTrap(TKinetics::FirstOrder, p, betaPerSecond).s;
  if (!curve.T.empty()) {
    const auto [lo, hi] = std::minmax_element(curve.T.begin(), curve.T.end());
    entries.To = *lo;
    entries.Tend = *hi;
  }
  return entries;
}

}  // namespace tsc
