// TTscCalculator::Calculate on any parameters. The input holds up to nine doubles: the eight
// entered quantities in box order (the window's initial entries where the input ends early) and
// the running maximum the calculator starts from. Grids of more than kMaxFuzzPoints points are
// skipped so that every input stays quick: those whose span over the interval is clearly larger
// before GridPointCount walks them (it walks up to kMaxGridPoints points exactly; its edges there
// have their own table test), the rest by its count. Whatever the numbers, a calculation must
//   - refuse an unusable interval with EIntervalError before any event, as GridPointCount does;
//   - otherwise deliver the accumulated grid To, h + To, ... up to Tend (or up to the step beyond
//     the largest double) in strictly ascending T,
//     every point of it unless one of its arithmetic errors (EZeroDivide, EInvalidOp, EOverflow)
//     ends it early, and nothing else;
//   - raise OnPeak exactly right after the OnPoint whose I reaches the running maximum, with that
//     point, and leave Imax at the running maximum;
//   - with finite entries, give values that are 0 or more (never NaN).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "calc/Errors.h"
#include "calc/TscCalculator.h"

namespace {

using tsc::fuzz::Number;

constexpr std::size_t kMaxFuzzPoints = 2'000;

std::string Describe(const tsc::TTscParameters& p, double imax) {
  return "Et " + Number(p.Et) + ", Nut " + Number(p.Nut) + ", Nt " + Number(p.Nt) + ", To " +
         Number(p.To) + ", Tend " + Number(p.Tend) + ", Beta " + Number(p.Beta) + ", S " +
         Number(p.S) + ", Interval " + Number(p.Interval) + ", Imax " + Number(imax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsc::TTscParameters p;
  double imax = 0;
  double* const fields[] = {&p.Et, &p.Nut, &p.Nt, &p.To, &p.Tend, &p.Beta, &p.S, &p.Interval, &imax};
  for (std::size_t i = 0; i < std::size(fields) && (i + 1) * 8 <= size; ++i) {
    std::memcpy(fields[i], data + i * 8, 8);
  }
  const std::string where = Describe(p, imax);

  tsc::TTscCalculator calculator;
  calculator.Imax = imax;
  std::size_t points = 0;
  double lastT = 0;
  double runningMax = imax;
  bool peakDue = false;
  bool finiteEntries = true;
  for (std::size_t i = 0; i < 8; ++i) finiteEntries = finiteEntries && std::isfinite(*fields[i]);
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) {
    FUZZ_CHECK(!peakDue, where + ": no OnPeak after the point at T " + Number(lastT));
    FUZZ_CHECK(points == 0 ? point.T == p.To : point.T == p.Interval + lastT,
               where + ": T " + Number(point.T) + " after " + Number(lastT));
    FUZZ_CHECK(point.T > lastT || points == 0, where + ": T " + Number(point.T) + " not above " + Number(lastT));
    FUZZ_CHECK(point.T <= p.Tend, where + ": T " + Number(point.T));
    FUZZ_CHECK(!finiteEntries || point.I >= 0, where + ": I " + Number(point.I) + " at T " + Number(point.T));
    ++points;
    lastT = point.T;
    if (point.I > runningMax) runningMax = point.I;
    peakDue = point.I == runningMax;
  };
  calculator.OnPeak = [&](const tsc::TCurvePoint& peak) {
    FUZZ_CHECK(peakDue && peak.T == lastT && peak.I == runningMax,
               where + ": OnPeak (" + Number(peak.T) + ", " + Number(peak.I) + ") after T " + Number(lastT));
    peakDue = false;
  };
  calculator.OnMathError = [&](const std::string& text) {
    FUZZ_CHECK(text == "exp: OVERFLOW error", where + ": " + text);
  };

  // Halves, so that the span cannot overflow; an end of +inf counts as the largest double (the grid
  // stops there). NaN, an infinite start and an interval not above zero go on, to their errors.
  const double end = p.Tend > DBL_MAX ? DBL_MAX : p.Tend;
  if (p.Interval > 0 && std::isfinite(p.To) && (end / 2 - p.To / 2) / p.Interval > kMaxFuzzPoints) return 0;

  std::size_t count = 0;
  try {
    count = tsc::GridPointCount(p);
  } catch (const tsc::EIntervalError&) {
    try {
      calculator.Calculate(p);
      FUZZ_CHECK(false, where + ": Calculate took an interval GridPointCount refuses");
    } catch (const tsc::EIntervalError&) {
    }
    FUZZ_CHECK(points == 0, where + ": events before the interval error");
    return 0;
  }
  if (count > kMaxFuzzPoints) return 0;

  // The grid as the calculation must walk it, counted apart from GridPointCount.
  std::size_t grid = 0;
  for (double t = p.To; t <= p.Tend && grid <= 2 * kMaxFuzzPoints;) {
    ++grid;
    const double next = p.Interval + t;
    if (std::isinf(next) && !std::isinf(t)) break;  // beyond the largest double the calculation ends
    t = next;
  }
  FUZZ_CHECK(grid + 1 >= count && grid <= count + 1,
             where + ": GridPointCount " + std::to_string(count) + ", grid of " + std::to_string(grid));

  bool ended = false;
  try {
    calculator.Calculate(p);
  } catch (const tsc::EZeroDivide&) {
    ended = true;
  } catch (const tsc::EInvalidOp&) {
    ended = true;
  } catch (const tsc::EOverflow&) {
    ended = true;
  }
  FUZZ_CHECK(!peakDue, where + ": no OnPeak after the last point");
  FUZZ_CHECK(ended ? points <= grid : points == grid,
             where + ": " + std::to_string(points) + " points of a grid of " + std::to_string(grid));
  FUZZ_CHECK(std::memcmp(&calculator.Imax, &runningMax, sizeof runningMax) == 0,
             where + ": Imax " + Number(calculator.Imax) + ", running maximum " + Number(runningMax));
  return 0;
}
