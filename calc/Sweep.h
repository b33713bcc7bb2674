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
#include <functional>
#include <string_view>
#include <vector>

#include "calc/CurveWriters.h"
#include "calc/Errors.h"
#include "calc/NumberFormat.h"
#include "calc/TscCalculator.h"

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

// The sweep's curves are computed on at most this many bytes of points at a time (16 bytes a point);
// fewer threads run where each curve is long.
inline constexpr std::size_t kSweepPointMemory = std::size_t{1} << 30;

// What a sweep's calculation reports as it goes.
struct TSweepEvents {
  // After each row, with the number of rows done so far; called by one thread at a time.
  std::function<void(std::size_t done)> OnRowDone;
};

// The rows of a sweep computed from base with its quantity set to each value, in the order of the
// values, with the number of overflowing exponentials each curve reported. A calculation that fails
// marks its row with the message (the other rows are computed all the same). The curves are
// computed on `threads` threads (0: one per core), fewer where kSweepPointMemory asks it; the rows
// are the same whatever the number of threads.
struct TSweepResult {
  std::vector<TSweepRow> rows;
  std::vector<std::size_t> overflows;  // per row
};
TSweepResult ComputeSweep(const TTscParameters& base, const TSweep& sweep, unsigned threads,
                          const TNumberFormat& format, const TSweepEvents& events = {});

}  // namespace tsc
