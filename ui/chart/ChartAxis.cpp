/*
 * Works out everything an axis needs short of painting: an automatic range, tick steps from the
 * 1-2-5 series, major and quarter minor ticks, and a label set. The label set starts from a step
 * about kFinestTickSpacingPx wide and moves to coarser steps until the widest label plus the gap
 * fits between ticks. Each tick is computed from its own multiple rather than by adding steps, so
 * rounding errors do not accumulate. A range whose span overflows a double is handled by halving
 * both ends.
 */
#include "ui/chart/ChartAxis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "calc/ResultText.h"

namespace tsc {

namespace {

// Ticks never start closer than this; coarser steps are tried from there until labels fit.
constexpr double kFinestTickSpacingPx = 8;
// An end of the range that misses a tick by less than this many steps still carries it.
constexpr double kTickSlack = 1e-9;

double Pow10(int e) { return std::pow(10.0, e); }

}  // namespace

bool IsUsableRange(double min, double max) {
  if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return false;
  const double span = max - min;
  // A span that overflows to infinity, such as from -DBL_MAX to DBL_MAX, still counts as usable.
  return !std::isfinite(span) || span >= kMinAxisSpan;
}

TAxisRange AutomaticRange(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return {};
  if (IsUsableRange(lo, hi)) return {lo, hi};
  // Halving each end before adding keeps lo + hi from overflowing. For example, (-50, -50) gives
  // middle -50 and half 5, so the range is [-55, -45].
  const double middle = lo * 0.5 + hi * 0.5;
  const double half = std::max(1.0, std::fabs(middle) / 10);
  return {std::max(middle - half, -DBL_MAX), std::min(middle + half, DBL_MAX)};
}

double TTickStep::Multiple(double k) const {
  const double n = k * mantissa;
  // A k of -0 would otherwise give -0.
  if (n == 0) return 0;
  // One rounding of an exact integer by an exact power of ten (up to 10^22) gives the double
  // nearest the decimal; multiplying by an inexact 10^-e would not.
  return exponent >= 0 ? n * Pow10(exponent) : n / Pow10(-exponent);
}

TTickStep NiceStepAtLeast(double raw) {
  // Zero, negative and NaN inputs fall back to a step of 1.
  if (!(raw > 0)) return {1, 0};
  // An infinite raw gets a step whose Value is infinite, so TickValues returns nothing for it.
  if (!(raw <= DBL_MAX)) return {1, 309};
  int e = static_cast<int>(std::floor(std::log10(raw)));
  // log10 may land one off next to a power of ten.
  if (TTickStep{1, e}.Value() > raw) {
    --e;
  } else if (TTickStep{1, e + 1}.Value() <= raw) {
    ++e;
  }
  // A raw that is only a rounding error above a step still accepts that step.
  const double wanted = raw / (1 + kTickSlack);
  for (int m : {1, 2, 5}) {
    if (TTickStep{m, e}.Value() >= wanted) return {m, e};
  }
  // When even 5 x 10^e is too small, the next decade is used. For example, raw 7 gives e 0; 1, 2
  // and 5 all fall short, so the step is 10.
  return {1, e + 1};
}

TTickStep NextStep(TTickStep step) {
  switch (step.mantissa) {
    case 1: return {2, step.exponent};
    case 2: return {5, step.exponent};
    // Any mantissa other than 1 or 2 moves on to the next decade.
    default: return {1, step.exponent + 1};
  }
}

std::vector<double> TickValues(TAxisRange range, TTickStep step) {
  std::vector<double> ticks;
  const double s = step.Value();
  if (!IsUsableRange(range.min, range.max) || !(s > 0) || !std::isfinite(s)) return ticks;
  // The tick indices are first and last. For {0, 1} with step 0.2, the last index is floor(5 +
  // 1e-9) = 5, so 1 itself is still a tick.
  const double first = std::ceil(range.min / s - kTickSlack);
  const double last = std::floor(range.max / s + kTickSlack);
  if (!std::isfinite(first) || !std::isfinite(last) || last < first) return ticks;
  const double count = std::min(last - first + 1, static_cast<double>(kMaxTicks));
  for (std::size_t i = 0; i < count; ++i) {
    // Each tick comes from its own index, so no error builds up across the range.
    const double v = step.Multiple(first + static_cast<double>(i));
    // Far from zero, neighbouring multiples can round to the same double.
    if (ticks.empty() || v > ticks.back()) ticks.push_back(v);
  }
  return ticks;
}

std::vector<double> MinorTickValues(TAxisRange range, TTickStep step) {
  std::vector<double> ticks;
  const double s = step.Value();
  if (!IsUsableRange(range.min, range.max) || !(s > 0) || !std::isfinite(s)) return ticks;
  const double quarter = s / 4;
  const double first = std::ceil(range.min / quarter - kTickSlack);
  const double last = std::floor(range.max / quarter + kTickSlack);
  if (!std::isfinite(first) || !std::isfinite(last) || last < first) return ticks;
  const double count = std::min(last - first + 1, static_cast<double>(4 * kMaxTicks));
  for (std::size_t i = 0; i < count; ++i) {
    const double k = first + static_cast<double>(i);
    // Every fourth quarter falls on a major tick and is skipped. For step 1 on {0, 1}, k runs from
    // 0 to 4 and yields only 0.25, 0.5 and 0.75.
    if (std::fmod(k, 4) == 0) continue;
    const double v = step.Multiple(k / 4);
    if (ticks.empty() || v > ticks.back()) ticks.push_back(v);
  }
  return ticks;
}

double FractionOfSpan(double part, TAxisRange range) {
  const double span = range.max - range.min;
  if (std::isfinite(span)) return part / span;
  // Halving both the part and the span keeps the ratio while avoiding the overflow.
  return (part * 0.5) / (range.max * 0.5 - range.min * 0.5);
}

std::vector<TAxisLabel> ChooseLabels(TAxisRange range, double lengthPx,
                                     const std::function<double(const std::string&)>& extent,
                                     double gapPx, const TNumberFormat& format, TTickStep* chosenStep) {
  std::vector<TAxisLabel> previous;
  TTickStep previousStep;
  if (!(lengthPx >= 1) || !IsUsableRange(range.min, range.max)) return previous;

  // Dividing each end by the length first keeps the span from overflowing.
  double raw = (range.max / lengthPx - range.min / lengthPx) * kFinestTickSpacingPx;
  if (!std::isfinite(raw)) raw = DBL_MAX;
  TTickStep step = NiceStepAtLeast(raw);
  // Each round at least doubles the step, so the exponent runs out long before this.
  for (int round = 0; round < 4000; ++round) {
    const std::vector<double> ticks = TickValues(range, step);
    if (ticks.empty()) break;
    std::vector<TAxisLabel> labels;
    labels.reserve(ticks.size());
    double widest = 0;
    for (double v : ticks) {
      labels.push_back({v, ChartValueText(v, format)});
      widest = std::max(widest, extent(labels.back().text));
    }
    const double stepPx = lengthPx * FractionOfSpan(step.Value(), range);
    // For example, on a 400 px axis over {0, 1}, raw is 0.02. With labels 30 px wide and a 10 px
    // gap, 0.02 (8 px) and 0.05 (20 px) are too crowded, and 0.1 (40 px) fits.
    if (labels.size() <= 1 || widest + gapPx <= stepPx) {
      if (chosenStep) *chosenStep = step;
      return labels;
    }
    // The crowded labels are kept, so a coarser step that leaves no tick at all falls back to
    // them.
    previous = std::move(labels);
    previousStep = step;
    step = NextStep(step);
  }
  // If the very first step had no ticks, no labels come back and the default step {1, 0} is
  // reported.
  if (chosenStep) *chosenStep = previousStep;
  return previous;
}

TAxisScale::TAxisScale(TAxisRange range, double p0, double p1) : range_(range), p0_(p0), p1_(p1) {
  const double span = range.max - range.min;
  if (std::isfinite(span)) {
    // A span of zero or less gives a scale of 0, which FromPixel treats as an axis with no length.
    scale_ = span > 0 ? (p1 - p0) / span : 0;
  } else {
    halved_ = true;
    scale_ = (p1 - p0) / (range.max * 0.5 - range.min * 0.5);
  }
  // An extremely narrow span can push the scale to infinity; it is then treated like a zero-length
  // axis.
  if (!std::isfinite(scale_)) scale_ = 0;
}

double TAxisScale::FromPixel(double p) const {
  if (scale_ == 0) return range_.min;
  const double units = (p - p0_) / scale_;
  // In the halved case, min/2 + units is half the value, so it is doubled; this inverts ToPixel.
  return halved_ ? 2 * (range_.min * 0.5 + units) : range_.min + units;
}

}  // namespace tsc
