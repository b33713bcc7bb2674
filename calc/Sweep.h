// A sweep: one entry quantity given several values, one calculation per value.
//
//   "Beta=1,2,4,8"       Beta 1, 2, 4, 8
//   "Et=0.5:0.7:0.1"     Et 0.5, 0.6, 0.7 (start:stop:step, stop included; value i is start + i step)
//   "To=300:200:-50"     To 300, 250, 200
//
// Each value is read as an entry box reads its text (ParseEntry in the given number format). List
// items are separated by "," or, when the decimal separator is ",", by ";".
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "calc/Errors.h"
#include "calc/NumberFormat.h"

namespace tsc {

// The most values a sweep takes; more is refused before any is computed.
inline constexpr std::size_t kMaxSweepValues = 10'000;

// A sweep that cannot be made: an unknown quantity, an empty or malformed list, a step of zero or
// one that leads away from stop, more than kMaxSweepValues values. The message says which.
class ESweepError : public Error {
 public:
  using Error::Error;
};

struct TSweep {
  std::size_t field;           // index into kEntryFields
  std::vector<double> values;  // in the order given
};

// Reads "NAME=VALUES" in `format`; raises ESweepError.
TSweep ParseSweep(std::string_view text, const TNumberFormat& format);

}  // namespace tsc
