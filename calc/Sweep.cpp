#include "calc/Sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <string>

#include "calc/EntryFields.h"
#include "calc/ResultText.h"
#include "calc/Threads.h"

namespace tsc {

namespace {

double ReadValue(std::string_view text, const TNumberFormat& format) {
  try {
    return ParseEntry(text, format);
  } catch (const Error& e) {
    throw ESweepError(std::string("in --sweep: ") + e.what());
  }
}

std::vector<double> ReadRange(std::string_view text, std::size_t firstColon, std::size_t secondColon,
                              const TNumberFormat& format) {
  const double start = ReadValue(text.substr(0, firstColon), format);
  const double stop = ReadValue(text.substr(firstColon + 1, secondColon - firstColon - 1), format);
  const double step = ReadValue(text.substr(secondColon + 1), format);
  if (step == 0) throw ESweepError("the step of a --sweep range must not be 0");
  const double steps = (stop - start) / step;
  if (steps < 0) throw ESweepError("the step of a --sweep range leads away from its stop value");
  // A quotient a rounding below a whole number still reaches stop.
  const double whole = std::floor(steps + 1e-9 * (1 + steps));
  if (!(whole < static_cast<double>(kMaxSweepValues))) {
    throw ESweepError("a --sweep takes at most " + std::to_string(kMaxSweepValues) + " values");
  }
  const auto count = static_cast<std::size_t>(whole) + 1;
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = start + static_cast<double>(i) * step;
  return values;
}

std::vector<double> ReadList(std::string_view text, const TNumberFormat& format) {
  const char itemSeparator = format.decimalSeparator == ',' ? ';' : ',';
  std::vector<double> values;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = std::min(text.find(itemSeparator, begin), text.size());
    if (values.size() == kMaxSweepValues) {
      throw ESweepError("a --sweep takes at most " + std::to_string(kMaxSweepValues) + " values");
    }
    const std::string_view item = text.substr(begin, end - begin);
    if (item.find_first_not_of(' ') == std::string_view::npos) {
      throw ESweepError("a --sweep list has an empty item");
    }
    values.push_back(ReadValue(item, format));
    if (end == text.size()) return values;
    begin = end + 1;
  }
}

}  // namespace

TSweep ParseSweep(std::string_view text, const TNumberFormat& format) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) throw ESweepError("--sweep needs NAME=VALUES, for example Beta=1,2,4,8");
  const std::string_view name = text.substr(0, eq);
  TSweep sweep{FindEntryField(name), {}};
  if (sweep.field == kEntryFields.size()) {
    std::string names;
    for (const TEntryField& field : kEntryFields) names += (names.empty() ? "" : ", ") + std::string(field.name);
    throw ESweepError("--sweep: unknown quantity '" + std::string(name) + "' (one of " + names + ")");
  }
  const std::string_view values = text.substr(eq + 1);
  if (values.find_first_not_of(' ') == std::string_view::npos) throw ESweepError("--sweep: the value list is empty");
  const std::size_t first = values.find(':');
  if (first != std::string_view::npos) {
    const std::size_t second = values.find(':', first + 1);
    if (second == std::string_view::npos || values.find(':', second + 1) != std::string_view::npos) {
      throw ESweepError("--sweep: a range is start:stop:step");
    }
    sweep.values = ReadRange(values, first, second, format);
  } else {
    sweep.values = ReadList(values, format);
  }
  return sweep;
}

TSweepResult ComputeSweep(const TTscParameters& base, const TSweep& sweep, unsigned threads,
                          const TNumberFormat& format, const TSweepEvents& events) {
  const std::size_t n = sweep.values.size();
  TSweepResult result;
  result.rows.resize(n);
  result.overflows.assign(n, 0);
  const auto parameters = [&](std::size_t i) {
    TTscParameters p = base;
    p.*kEntryFields[sweep.field].value = sweep.values[i];
    return p;
  };
  std::size_t longest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    try {
      longest = std::max(longest, GridPointCount(parameters(i), format));
    } catch (const Error&) {
      // The row's own calculation reports it.
    }
  }
  const std::size_t byMemory = std::max<std::size_t>(1, kSweepPointMemory / (sizeof(TCurvePoint) * std::max<std::size_t>(longest, 1)));
  const std::size_t workers = std::max<std::size_t>(1, std::min({threads != 0 ? threads : ThreadsFor(n), n, byMemory}));

  std::atomic<std::size_t> next{0};
  std::mutex doneMutex;
  std::size_t done = 0;
  const auto work = [&] {
    std::vector<TCurvePoint> points;
    TTscCalculator calculator;
    calculator.MessageFormat = format;
    std::size_t overflows = 0;
    calculator.OnPoint = [&](const TCurvePoint& point) { points.push_back(point); };
    calculator.OnMathError = [&](const std::string&) { ++overflows; };
    for (std::size_t i = next++; i < n; i = next++) {
      TSweepRow& row = result.rows[i];
      row.value = sweep.values[i];
      const TTscParameters p = parameters(i);
      points.clear();
      overflows = 0;
      try {
        calculator.Calculate(p);
        row.report = AnalyzePeak(points, p);
      } catch (const Error& e) {
        row.error = e.what();
      } catch (const std::bad_alloc&) {
        row.error = "not enough memory";
      }
      result.overflows[i] = overflows;
      std::lock_guard lock(doneMutex);
      ++done;
      if (events.OnRowDone) events.OnRowDone(done);
    }
  };
  RunOnThreads(workers, work);
  return result;
}

}  // namespace tsc
