// How the system writes and reads its numbers, as one value handed to whatever makes or reads a
// number text (never a setting of the process).
#pragma once

#include <string>

namespace tsc {

// How numbers are written and read. Every number text writes decimalSeparator (one ASCII byte)
// and ParseEntry accepts only it; thousandsSeparator groups the chart numbers ("#,##0.###") and is
// never written or read by the result texts. A value, so that texts made with one format keep it
// whatever another part of the program uses meanwhile.
struct TNumberFormat {
  char decimalSeparator = '.';
  std::string thousandsSeparator = ",";

  bool operator==(const TNumberFormat&) const = default;
};

// The user's numeric locale (LC_NUMERIC of the environment, as setlocale(LC_ALL, "") would take
// it): its decimal separator when that is one ASCII byte, otherwise '.'; its thousands separator,
// or "," when it has none (or one that is not text in the locale's code set). Each program reads
// it once, where it starts, and hands the value on.
TNumberFormat NumberFormatFromLocale();

}  // namespace tsc
