// A fit's constraints per peak from a small JSON file, one entry per peak in the order of Tm:
//   [{"E": {"value": 0.8, "fixed": true}, "Tm": {"min": 380, "max": 400}},
//    {"E": {"value": 1.1}, "b": {"min": 1.2}}]
// or the same list under "peaks" in an object. Each parameter (Im, E, Tm, b) takes "value" (the
// start, or the fixed value with "fixed": true), "min" and "max"; an empty entry {} leaves a peak
// free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fit/Constraints.h"

namespace tsc {

struct TParameterFile {
  std::vector<TPeakConstraints> peaks;
  std::string problem;  // why the text was refused (then peaks is empty), or empty
};

// The constraints of text; anything else than the form above (unknown names, values that are not
// numbers, "fixed" without "value") is refused with the problem named.
TParameterFile ReadParameterText(std::string_view text);

}  // namespace tsc
