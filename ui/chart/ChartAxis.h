// Scales of Chart1's axes: the range an axis shows, where its ticks and labels stand, and the one
// mapping from data units to pixels. Nothing here paints; TChart asks and draws.
//
//   NiceStepAtLeast(0.3) == {5, -1}            (0.5)
//   TickValues({0, 1}, {2, -1}) == {0, 0.2, 0.4, 0.6, 0.8, 1}
//   AutomaticRange(200, 400) == {200, 400}     AutomaticRange(0, 0) == {-1, 1}
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "calc/NumberFormat.h"

namespace tsc {

// What one axis shows, in data units. A usable range has finite ends with min < max.
struct TAxisRange {
  double min = 0;
  double max = 1;
  friend bool operator==(const TAxisRange&, const TAxisRange&) = default;
};

// The narrowest span an axis shows. Below it the pixels per data unit of a chart a few thousand
// pixels wide would no longer fit a double.
inline constexpr double kMinAxisSpan = 1e-290;

// True when both ends are finite, min < max and max - min (taken without overflow) is at least
// kMinAxisSpan.
bool IsUsableRange(double min, double max);

// The automatic scale for data whose finite values run from lo to hi (lo <= hi): exactly [lo, hi]
// when that is usable. A range too narrow to show (one value, or a span below kMinAxisSpan) is
// widened round its middle c by max(1, |c| / 10) on either side, clamped to the finite doubles:
//   (0, 0) -> [-1, 1]   (5, 5) -> [4, 6]   (200, 200) -> [180, 220]
// Anything unusable on input (not finite, lo > hi) gives [0, 1].
TAxisRange AutomaticRange(double lo, double hi);

// A tick step mantissa x 10^exponent, mantissa 1, 2 or 5.
struct TTickStep {
  int mantissa = 1;
  int exponent = 0;
  friend bool operator==(const TTickStep&, const TTickStep&) = default;

  double Value() const { return Multiple(1); }
  // k steps as the double nearest the decimal k x mantissa x 10^exponent (exactly so while
  // |k x mantissa| < 2^53 and |exponent| <= 22), so a tick at 0.3 is the literal 0.3 and not
  // 3 x 0.1. Never -0.
  double Multiple(double k) const;
};

// The smallest step of the form {1, 2, 5} x 10^e that is not below raw (raw finite and > 0; a raw
// that is only a rounding error above such a step takes that step). 0.3 -> 0.5, 2 -> 2, 2.1 -> 5.
TTickStep NiceStepAtLeast(double raw);
// The next coarser step: 1 -> 2 -> 5 -> 10.
TTickStep NextStep(TTickStep step);

// At most this many ticks come out of TickValues; a step finer than that for the range gives the
// first kMaxTicks of them.
inline constexpr std::size_t kMaxTicks = 1000;

// The multiples of step within the range, ascending. An end that misses a multiple by rounding
// error only (a billionth of a step) still carries it. Empty for an unusable range or a step too
// large to be a finite double.
std::vector<double> TickValues(TAxisRange range, TTickStep step);
// The three minor ticks at quarters between neighbouring multiples of step, including the part
// of the range before the first and after the last tick, ascending.
std::vector<double> MinorTickValues(TAxisRange range, TTickStep step);

// The ratio part / (range.max - range.min), taken without overflow for ranges wider than the
// largest double.
double FractionOfSpan(double part, TAxisRange range);

// One tick that carries a label: its value and the label text ("#,##0.###", ChartValueText).
struct TAxisLabel {
  double value;
  std::string text;
};

// The labels of an axis lengthPx pixels long: every tick of the finest step whose labels stand
// at least gapPx apart, measured along the axis by extent (label width on a horizontal axis,
// label height on a vertical one). When even the coarsest step that still has two ticks in range
// crowds them, that crowded pair is given; a range with no tick at all gives no label.
// *chosenStep, when given, receives the step. An axis shorter than one pixel gets no label.
// The labels are written in `format`.
std::vector<TAxisLabel> ChooseLabels(TAxisRange range, double lengthPx,
                                     const std::function<double(const std::string&)>& extent,
                                     double gapPx, const TNumberFormat& format, TTickStep* chosenStep = nullptr);

// Linear map of one axis: range.min to pixel p0 and range.max to pixel p1 (p1 < p0 for an axis
// that grows upwards on the screen). The only place where data units become pixels.
class TAxisScale {
 public:
  TAxisScale() = default;
  TAxisScale(TAxisRange range, double p0, double p1);

  TAxisRange Range() const { return range_; }
  double P0() const { return p0_; }
  double P1() const { return p1_; }

  // Finite for every finite v on a usable range except far outside it, where it may reach +-inf.
  double ToPixel(double v) const {
    return halved_ ? p0_ + (v * 0.5 - range_.min * 0.5) * scale_ : p0_ + (v - range_.min) * scale_;
  }
  // The value at pixel p (range.min when the axis has no length).
  double FromPixel(double p) const;

 private:
  TAxisRange range_;
  double p0_ = 0;
  double p1_ = 1;
  // Pixels per data unit, or per half unit when the span overflows a double (halved_).
  double scale_ = 1;
  bool halved_ = false;
};

}  // namespace tsc
