// The chart and its curve: point order and merging, axis ticks and labels, mouse zoom and scroll, and
// what the painted chart shows.
#include "ui/chart/TscChart.h"
#include "ui/chart/FastLineSeries.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calc/ResultText.h"

namespace tsc {
namespace {

// Tests the chart's curve series, its axis scale helpers and the chart widget against fixed
// tables, a reference insertion model and rendered images. TFastLineSeries is checked for the
// order that AddXY and AddSortedXY leave points in, including ties, infinities and not-a-number X.
// The free axis functions are checked for tick steps, tick values, automatic ranges, pixel mapping
// and label choice. A TChart fixture, sized 400 by 193 in SetUp, is checked for what Render paints
// and how synthetic mouse events change its axis ranges. Helpers compare series contents, count
// pure red pixels and compare the painted line with one drawn segment by segment.
constexpr double kNaN = NAN;
// HUGE_VAL is positive infinity where doubles have infinities, so -kInf in the cases below is
// negative infinity.
constexpr double kInf = HUGE_VAL;

// A plain point; in the series cases Y only serves as a tag that tells equal-X points apart.
struct TPoint {
  double x;
  double y;
};

// Equal as stored doubles, so that a not-a-number matches a not-a-number.
bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

::testing::AssertionResult HoldsPoints(const TFastLineSeries& series,
                                       const std::vector<TPoint>& expected) {
  // The text of every held point is built even after a mismatch, so a failure message always shows
  // the whole series. std::to_string prints six decimals, so tiny values read 0.000000 there, but
  // the comparison itself uses the exact doubles.
  std::string got;
  // Sizes are compared first; while same is true the sizes match, so expected[i] is never read out
  // of range.
  bool same = series.Count() == expected.size();
  for (std::size_t i = 0; i < series.Count(); ++i) {
    got += "(" + std::to_string(series.X(i)) + "," + std::to_string(series.Y(i)) + ")";
    if (same) same = SameDouble(series.X(i), expected[i].x) && SameDouble(series.Y(i), expected[i].y);
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "series holds " << got;
}

// ---------------------------------------------------------------------------------------------
// Series order

struct TOrderCase {
  const char* name;
  std::vector<TPoint> added;     // one AddXY each; Y tells the points apart
  std::vector<TPoint> expected;  // the series afterwards
};

// Each point goes after every point with a smaller or equal X and in front of any not-a-number X.
// For example, adding (2,1), (3,2) and then (1,3) appends the first two and puts the third in
// front of both.
TEST(SeriesOrder, AddXYPlacesEachPointByItsX) {
  const std::vector<TOrderCase> cases = {
      {"ascending X appends", {{1, 1}, {2, 2}, {3, 3}}, {{1, 1}, {2, 2}, {3, 3}}},
      {"smaller than all goes first", {{2, 1}, {3, 2}, {1, 3}}, {{1, 3}, {2, 1}, {3, 2}}},
      {"inserted in the middle", {{1, 1}, {3, 2}, {2, 3}}, {{1, 1}, {2, 3}, {3, 2}}},
      {"equal X goes after the earlier equal ones",
       {{1, 1}, {2, 2}, {1, 3}, {1, 4}, {2, 5}},
       {{1, 1}, {1, 3}, {1, 4}, {2, 2}, {2, 5}}},
      {"a second ascending run interleaves with the first",
       {{0, 1}, {2, 2}, {4, 3}, {1, 4}, {2, 5}, {5, 6}},
       {{0, 1}, {1, 4}, {2, 2}, {2, 5}, {4, 3}, {5, 6}}},
      {"not-a-number X stays at the end, later points go in front of it",
       {{1, 1}, {kNaN, 2}, {0, 3}, {5, 4}, {kNaN, 5}, {3, 6}},
       {{0, 3}, {1, 1}, {3, 6}, {5, 4}, {kNaN, 2}, {kNaN, 5}}},
      {"infinite X sort to the ends",
       {{0, 1}, {kInf, 2}, {-kInf, 3}, {1, 4}, {kInf, 5}},
       {{-kInf, 3}, {0, 1}, {1, 4}, {kInf, 2}, {kInf, 5}}},
      {"non-finite Y is kept at its point", {{2, kNaN}, {1, kInf}}, {{1, kInf}, {2, kNaN}}},
  };
  // A fresh series for each case, so no case sees the points of another.
  for (const TOrderCase& c : cases) {
    TFastLineSeries series;
    for (const TPoint& p : c.added) series.AddXY(p.x, p.y);
    EXPECT_TRUE(HoldsPoints(series, c.expected)) << c.name;
  }
}

struct TMergeCase {
  const char* name;
  std::vector<TPoint> existing;  // added one by one first
  std::vector<TPoint> batch;     // then one AddSortedXY
  std::vector<TPoint> expected;
};

// A batch must end up exactly as if each of its points had gone through AddXY in batch order. For
// example, with (2,1) present, the batch (3,2), (1,3), (2,4) gives (1,3), (2,1), (2,4), (3,2):
// (2,4) goes after the equal (2,1) that was there first.
TEST(SeriesOrder, AddSortedXYMergesABatch) {
  const std::vector<TMergeCase> cases = {
      {"into an empty series", {}, {{1, 1}, {2, 2}, {2, 3}}, {{1, 1}, {2, 2}, {2, 3}}},
      {"empty batch changes nothing", {{1, 1}}, {}, {{1, 1}}},
      {"interleaved", {{0, 1}, {2, 2}, {4, 3}}, {{1, 4}, {3, 5}, {5, 6}},
       {{0, 1}, {1, 4}, {2, 2}, {3, 5}, {4, 3}, {5, 6}}},
      {"equal X: batch after existing, batch keeps its own order",
       {{1, 1}, {2, 2}}, {{1, 3}, {1, 4}, {2, 5}},
       {{1, 1}, {1, 3}, {1, 4}, {2, 2}, {2, 5}}},
      {"whole batch in front", {{5, 1}}, {{1, 2}, {2, 3}}, {{1, 2}, {2, 3}, {5, 1}}},
      {"whole batch behind", {{1, 1}}, {{2, 2}, {3, 3}}, {{1, 1}, {2, 2}, {3, 3}}},
      {"in front of a not-a-number tail", {{1, 1}, {kNaN, 2}}, {{0, 3}, {2, 4}},
       {{0, 3}, {1, 1}, {2, 4}, {kNaN, 2}}},
      {"unsorted batch ends up as point by point", {{2, 1}}, {{3, 2}, {1, 3}, {2, 4}},
       {{1, 3}, {2, 1}, {2, 4}, {3, 2}}},
      {"batch holding a not-a-number X", {{1, 1}}, {{0, 2}, {kNaN, 3}, {2, 4}},
       {{0, 2}, {1, 1}, {2, 4}, {kNaN, 3}}},
  };
  for (const TMergeCase& c : cases) {
    TFastLineSeries series;
    for (const TPoint& p : c.existing) series.AddXY(p.x, p.y);
    // AddSortedXY takes two parallel arrays and a count, so the batch is split into X and Y
    // vectors.
    std::vector<double> xs, ys;
    for (const TPoint& p : c.batch) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    // For the empty batch the count is 0, and data() of an empty vector may be a null pointer.
    series.AddSortedXY(xs.data(), ys.data(), xs.size());
    EXPECT_TRUE(HoldsPoints(series, c.expected)) << c.name;
  }
}

// The batch pointers point into the series' own X and Y storage, which the merge grows. The result
// must equal merging a copy: each point duplicated, and each copy after its equal original.
TEST(SeriesOrder, AddSortedXYTakesABatchFromItsOwnStorage) {
  TFastLineSeries series;
  series.AddXY(1, 10);
  series.AddXY(2, 20);
  series.AddSortedXY(series.XValues().data(), series.YValues().data(), series.Count());
  EXPECT_TRUE(HoldsPoints(series, {{1, 10}, {1, 10}, {2, 20}, {2, 20}}));
}

// Random additions, with ties, infinities and not-a-numbers, one at a time or in batches and with
// reads in between, against a plain list that inserts every point by a scan from the back.
TEST(SeriesOrder, MatchesPointByPointInsertionOnRandomInput) {
  // A fixed seed makes every run draw the same sequence, so a failing round and step can be
  // reproduced.
  std::mt19937 random(20240611);
  // Repeated values make ties between X common; the infinities and not-a-number cover the
  // non-finite ordering.
  const double values[] = {0, 1, 1, 2, 3, 3, 3, 4, -1, kInf, -kInf, kNaN};
  std::uniform_int_distribution<int> pick(0, std::size(values) - 1);
  // Values 0 to 5 add one point, 6 and 7 add a sorted batch, 8 an unsorted batch, and 9 compares
  // the series with the model mid-run.
  std::uniform_int_distribution<int> action(0, 9);
  std::uniform_int_distribution<int> batchSize(0, 6);

  for (int round = 0; round < 200; ++round) {
    TFastLineSeries series;
    std::vector<TPoint> model;
    // The reference model: from the back, step past not-a-number X and larger X, and stop at the
    // first X that is less or equal, so equal X goes after the earlier ones. A not-a-number X is
    // appended. For example, inserting 2 into [1, 3, NaN] steps from 3 to 2 to 1 and gives [1, 2,
    // 3, NaN].
    const auto insert = [&model](TPoint p) {
      std::size_t at = model.size();
      if (!std::isnan(p.x)) {
        while (at > 0 && (std::isnan(model[at - 1].x) || model[at - 1].x > p.x)) --at;
      }
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), p);
    };
    // Each point gets a new Y, so a point in the wrong place shows in the comparison even when its
    // X ties.
    double tag = 0;
    for (int step = 0; step < 40; ++step) {
      const int a = action(random);
      if (a < 6) {
        const TPoint p{values[pick(random)], ++tag};
        series.AddXY(p.x, p.y);
        insert(p);
      } else if (a < 9) {
        std::vector<double> xs, ys;
        const int n = batchSize(random);
        for (int i = 0; i < n; ++i) {
          xs.push_back(values[pick(random)]);
          ys.push_back(++tag);
        }
        // Action 8 skips the sort and passes the batch in the drawn order.
        if (a < 8) {
          // Ascending with not-a-numbers last (a batch that still is not ascending).
          std::sort(xs.begin(), xs.end(), [](double l, double r) {
            // Non-NaN l before NaN r, and NaN l never less than anything, so all not-a-numbers are
            // equivalent and go last; infinities compare as usual.
            return !std::isnan(l) && (std::isnan(r) || l < r);
          });
        }
        series.AddSortedXY(xs.data(), ys.data(), xs.size());
        // The model takes the batch in batch order, which is the order AddSortedXY must match.
        for (std::size_t i = 0; i < xs.size(); ++i) insert({xs[i], ys[i]});
      } else {
        ASSERT_TRUE(HoldsPoints(series, model)) << "round " << round << " step " << step;
      }
    }
    ASSERT_TRUE(HoldsPoints(series, model)) << "round " << round;
    // Clear must empty the series whatever it held.
    series.Clear();
    EXPECT_EQ(series.Count(), 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// Axis scales

TEST(ChartAxis, NiceStepIsTheSmallestOneTwoFiveStepNotBelowTheRawStep) {
  // A step is a mantissa of 1, 2 or 5 and a power of ten, so {5, -1} is 0.5. For 0.3 the
  // candidates 0.2 < 0.3 <= 0.5 give {5, -1}; for 5.5 the 5 is too small and 10 is {1, 1}. The
  // last cases reach the ends of the double exponent range.
  const struct {
    double raw;
    TTickStep step;
  } cases[] = {
      {0.3, {5, -1}},     {2, {2, 0}},        {2.1, {5, 0}},         {5.5, {1, 1}},
      {1, {1, 0}},        {0.1, {1, -1}},     {0.09999999999999999, {1, -1}},
      {1e-11, {1, -11}},  {6.4e-12, {1, -11}}, {1.5e300, {2, 300}}, {3e-300, {5, -300}},
  };
  for (const auto& c : cases) EXPECT_EQ(NiceStepAtLeast(c.raw), c.step) << c.raw;
  // Steps run 1, 2, 5, 10: after 0.5 comes 1.
  EXPECT_EQ(NextStep({5, -1}), (TTickStep{1, 0}));
}

// Ticks are compared with == against decimal literals, so each must be the double nearest its
// decimal rather than an accumulated sum; 3 * 0.2, for example, is 0.6000000000000001, not 0.6.
TEST(ChartAxis, TicksAreExactDecimalsWithinTheRange) {
  const struct {
    const char* name;
    TAxisRange range;
    TTickStep step;
    std::vector<double> ticks;
  } cases[] = {
      {"tenths by two", {0, 1}, {2, -1}, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {"an end off by rounding keeps its tick",
       {0.1 + 0.2, 1},
       {1, -1},
       {0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
      {"across zero", {-1, 1}, {5, -1}, {-1, -0.5, 0, 0.5, 1}},
      {"temperatures", {190, 410}, {5, 1}, {200, 250, 300, 350, 400}},
      {"tiny currents", {0, 8.1e-11}, {2, -11}, {0, 2e-11, 4e-11, 6e-11, 8e-11}},
      {"no multiple in range", {0.35, 0.39}, {1, -1}, {}},
      {"step beyond the doubles", {0, 1e308}, {5, 308}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> ticks = TickValues(c.range, c.step);
    EXPECT_EQ(ticks, c.ticks) << c.name;
    // A zero tick must be +0, never the negative zero that arithmetic across zero can yield.
    for (double t : ticks) EXPECT_FALSE(std::signbit(t) && t == 0) << c.name << ": -0 tick";
  }
  // A step of 0.5 over [0, 1] gets minor ticks at quarters of the step, 0.125 apart, leaving out
  // the major positions 0, 0.5 and 1.
  EXPECT_EQ(MinorTickValues({0, 1}, {5, -1}),
            (std::vector<double>{0.125, 0.25, 0.375, 0.625, 0.75, 0.875}));
  // A step of 1e-9 over [0, 1] would give a thousand million and one ticks; the count is capped at
  // kMaxTicks.
  EXPECT_EQ(TickValues({0, 1}, {1, -9}).size(), kMaxTicks);
}

// The single values 0 and 5 are widened by 1 on each side and 200 by 20. At DBL_MAX the upper end
// stays at DBL_MAX, since adding to it would overflow. Not-a-number or reversed input falls back
// to [0, 1].
TEST(ChartAxis, AutomaticRangeSpansTheDataAndWidensWhatCannotBeShown) {
  const struct {
    const char* name;
    double lo, hi;
    TAxisRange range;
  } cases[] = {
      {"plain span", 200, 400, {200, 400}},
      {"single value zero", 0, 0, {-1, 1}},
      {"single value five", 5, 5, {4, 6}},
      {"single value 200", 200, 200, {180, 220}},
      {"subnormal span", 0, 5e-324, {-1, 1}},
      {"span wider than the doubles", -DBL_MAX, DBL_MAX, {-DBL_MAX, DBL_MAX}},
      {"largest double alone", DBL_MAX, DBL_MAX, {DBL_MAX - DBL_MAX / 10, DBL_MAX}},
      {"not a number", kNaN, 1, {0, 1}},
      {"reversed", 2, 1, {0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(AutomaticRange(c.lo, c.hi), c.range) << c.name;
}

// The scale maps a range onto a first and a last pixel, here 150 down to 50 as a vertical axis
// runs, so 4e-11, halfway, lands on 100. The second scale's span, 2 * DBL_MAX, is not a finite
// double, yet 0 must still map to the middle pixel.
TEST(ChartAxis, MappingRunsFromTheFirstPixelToTheLastEvenBeyondTheDoubleSpan) {
  const TAxisScale up({0, 8e-11}, 150, 50);
  EXPECT_DOUBLE_EQ(up.ToPixel(0), 150);
  EXPECT_DOUBLE_EQ(up.ToPixel(4e-11), 100);
  EXPECT_DOUBLE_EQ(up.FromPixel(50), 8e-11);
  const TAxisScale wide({-DBL_MAX, DBL_MAX}, 0, 400);
  EXPECT_DOUBLE_EQ(wide.ToPixel(0), 200);
  EXPECT_DOUBLE_EQ(wide.ToPixel(DBL_MAX), 400);
  EXPECT_DOUBLE_EQ(wide.FromPixel(100), -DBL_MAX / 2);
}

double CharWidth7(const std::string& text) { return 7.0 * static_cast<double>(text.size()); }

// The step chosen is the finest one whose neighbouring labels are at least their text width plus
// the 8 px gap apart. On 400 px over [0, 400], a step of 50 puts labels 50 px apart, more than 21
// + 8, while 20 would put them 20 px apart and is refused.
TEST(ChartAxis, LabelsTakeTheFinestStepWhoseTextsDoNotTouch) {
  const struct {
    const char* name;
    TAxisRange range;
    double length;
    std::vector<std::string> texts;
  } cases[] = {
      // "400" is 21 px: 50 K would be 27.5 px apart, less than 21 + 8.
      {"temperatures", {0, 400}, 220, {"0", "100", "200", "300", "400"}},
      {"a longer axis takes a finer step", {0, 400}, 400,
       {"0", "50", "100", "150", "200", "250", "300", "350", "400"}},
      // Values below 0.0005 all read "0"; every tick still carries its label.
      {"currents below the label precision", {0, 8e-11}, 100, {"0", "0", "0", "0", "0"}},
      // "1,500" is 35 px: 500 would be 41.7 px apart, less than 35 + 8.
      {"thousands", {0, 3000}, 250, {"0", "1,000", "2,000", "3,000"}},
      {"labels wider than the axis leave one", {0, 1e6}, 50, {"0"}},
      {"an axis shorter than a pixel has none", {0, 1}, 0.5, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    for (const TAxisLabel& label : ChooseLabels(c.range, c.length, CharWidth7, 8, TNumberFormat())) {
      texts.push_back(label.text);
    }
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// The chart

class ChartTest : public ::testing::Test {
 protected:
  // The size is set before every test; geometry and rendering depend on it, and the widget need
  // not be shown for render().
  void SetUp() override { chart.resize(400, 193); }

  // Adds n + 1 points (i, i) for i from 0 to n, so AddLine(100) spans 0 to 100 on both axes.
  void AddLine(int n) {
    for (int i = 0; i <= n; ++i) chart.Curve().AddXY(i, i);
  }

  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at) {
    // sendEvent delivers the event at once to the chart's handlers, so the ranges have changed
    // when Mouse returns.
    QMouseEvent event(type, at, chart.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &event);
  }
  // Press, a move to the midpoint, a move to the end, then release. The buttons held read as the
  // button during the moves and as none on release, the way Qt reports a real drag.
  void Drag(Qt::MouseButton button, QPointF from, QPointF to) {
    Mouse(QEvent::MouseButtonPress, button, button, from);
    Mouse(QEvent::MouseMove, Qt::NoButton, button, (from + to) / 2);
    Mouse(QEvent::MouseMove, Qt::NoButton, button, to);
    Mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, to);
  }

  QImage Render() {
    // Magenta is filled first, so pixels the chart leaves unpainted are neither red nor any colour
    // the tests look for.
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    chart.render(&image);
    return image;
  }

  TChart chart;
};

// Only exact pure red counts, so blended pixels at a line's edge are left out.
bool IsRed(QRgb c) { return c == qRgb(255, 0, 0); }

std::size_t RedPixelsIn(const QImage& image, const QRectF& area) {
  std::size_t count = 0;
  // toAlignedRect rounds a fractional area outward to whole pixels; the intersection keeps the
  // loop inside the image.
  const QRect r = area.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) count += IsRed(image.pixel(x, y));
  }
  return count;
}

// Each axis drops only its own non-finite values. X takes 2, 3, 4 and 6, giving [2, 6]; Y takes 1,
// 50, 4 and -2, giving [-2, 50], so the 50 of the point at -infinity counts.
TEST_F(ChartTest, AutomaticScaleLeavesOutNonFiniteValues) {
  const TPoint points[] = {{kNaN, 1}, {-kInf, 50}, {2, kInf}, {3, 4}, {4, kNaN}, {6, -2}};
  for (const TPoint& p : points) chart.Curve().AddXY(p.x, p.y);
  EXPECT_EQ(chart.BottomAxisRange(), (TAxisRange{2, 6}));
  EXPECT_EQ(chart.LeftAxisRange(), (TAxisRange{-2, 50}));
}

TEST_F(ChartTest, LegendListsPointValuesFromTheSmallestXAsFarAsRowsFit) {
  // Added from the largest X down, so the series reverses them and the legend's first row is the
  // point at X = 1.
  for (int i = 100; i >= 1; --i) chart.Curve().AddXY(i, 1000.0 * i);
  const TChartGeometry g = chart.Geometry();
  const std::vector<std::string> rows = chart.LegendTexts();
  ASSERT_GT(rows.size(), 3u);
  ASSERT_LT(rows.size(), 100u);
  EXPECT_EQ(g.legendRows, rows.size());
  // Row i shows the Y of the point with X = i + 1, as ChartValueText formats it.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ChartValueText(1000.0 * (i + 1), TNumberFormat()));
  // The box with its shadow stays inside the chart, and the plot narrows to its left.
  EXPECT_LE(g.legend.bottom() + 3, chart.height());
  EXPECT_LE(g.legend.right() + 3, chart.width());
  // The plot's back face, depth to the right of the front, must end left of the legend box.
  EXPECT_LT(g.front.right() + g.depth, g.legend.left());

  chart.Curve().Clear();
  chart.Curve().AddXY(1, 2.5);
  chart.Curve().AddXY(0, 0.0004);
  // 0.0004 is below the value text's precision and reads "0".
  EXPECT_EQ(chart.LegendTexts(), (std::vector<std::string>{"0", "2.5"}));
}

TEST_F(ChartTest, EmptySeriesShowsNoLabelsLegendOrLine) {
  AddLine(10);
  chart.Curve().Clear();
  EXPECT_TRUE(chart.LeftLabels().empty());
  EXPECT_TRUE(chart.BottomLabels().empty());
  EXPECT_TRUE(chart.LegendTexts().empty());
  // Counted over the whole chart, so the legend's red symbols must be gone too, not just the line.
  EXPECT_EQ(RedPixelsIn(Render(), chart.rect()), 0u);
}

TEST_F(ChartTest, PaintsWallsLineAndLegend) {
  AddLine(100);
  const QImage image = Render();
  const TChartGeometry g = chart.Geometry();

  // The line from (0, 0) to (100, 100) runs corner to corner of the series plane, both ends on
  // pixels inside it.
  EXPECT_GT(RedPixelsIn(image, g.plot), 50u);
  for (const double v : {0.0, 50.0, 100.0}) {
    const QPointF exact = chart.ToPixel(v, v);
    // Flooring picks the pixel that contains the exact point.
    const QPoint at(static_cast<int>(std::floor(exact.x())), static_cast<int>(std::floor(exact.y())));
    EXPECT_TRUE(g.plot.contains(at)) << v;
    EXPECT_TRUE(IsRed(image.pixel(at))) << v;
  }

  // Left wall: light yellow between the front and back left edges, bar the dotted grid.
  const int wallX = static_cast<int>(g.front.left() + g.depth / 2);
  int yellow = 0, rows = 0;
  // The column runs from the front's top to the depth above its bottom; three quarters rather than
  // all allows for the dotted grid pixels.
  for (int y = static_cast<int>(g.front.top()); y < g.front.bottom() - g.depth; ++y, ++rows) {
    yellow += image.pixel(wallX, y) == qRgb(255, 255, 128);
  }
  EXPECT_GT(yellow, rows * 3 / 4);
  // Bottom wall white, back wall not filled (the panel colour shows through).
  const int floorY = static_cast<int>(g.front.bottom() - g.depth / 2);
  EXPECT_EQ(image.pixel(static_cast<int>(g.front.left() + g.depth + 3), floorY), qRgb(255, 255, 255));
  // Just inside the back face's top right corner, where the chart must leave the Button palette
  // colour.
  EXPECT_EQ(image.pixel(static_cast<int>(g.front.right() + g.depth - 2), static_cast<int>(g.front.top() - g.depth + 2)),
            chart.palette().color(QPalette::Button).rgb());

  // Legend: white box, black frame, black shadow, a red symbol per row.
  const int legendMiddle = static_cast<int>(g.legend.center().y());
  // 3 px in from the right edge is inside the white box; the left edge itself is the black frame.
  EXPECT_EQ(image.pixel(static_cast<int>(g.legend.right()) - 3, legendMiddle), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(static_cast<int>(g.legend.left()), legendMiddle), qRgb(0, 0, 0));
  // One pixel beyond the bottom right corner is the black shadow.
  EXPECT_EQ(image.pixel(static_cast<int>(g.legend.right()) + 1, static_cast<int>(g.legend.bottom()) + 1),
            qRgb(0, 0, 0));
  // At least 10 red pixels for each legend row's symbol.
  EXPECT_GE(RedPixelsIn(image, g.legend), g.legendRows * 10);
}

// One point makes no segment, and nothing red may appear in the plot.
TEST_F(ChartTest, SinglePointDrawsNoLine) {
  chart.Curve().AddXY(0, 0);
  EXPECT_EQ(RedPixelsIn(Render(), chart.Geometry().plot), 0u);
}

// The not-a-number Y at X = 2 drops both segments that touch it, so a 4 px strip around X = 2
// stays free of red over the whole plot height, while the segment from (0, 0) to (1, 1) is still
// drawn.
TEST_F(ChartTest, NonFinitePointBreaksTheLine) {
  const TPoint points[] = {{0, 0}, {1, 1}, {2, kNaN}, {3, 1}, {4, 0}};
  for (const TPoint& p : points) chart.Curve().AddXY(p.x, p.y);
  const QImage image = Render();
  const QPointF gap = chart.ToPixel(2, 1);
  EXPECT_EQ(RedPixelsIn(image, QRectF(gap.x() - 2, chart.Geometry().plot.top(), 4,
                                      chart.Geometry().plot.height())),
            0u);
  EXPECT_GT(RedPixelsIn(image, QRectF(chart.ToPixel(0.5, 0.5) - QPointF(2, 2), QSizeF(4, 4))), 0u);
}

// Looks at the 3 by 3 pixels around (x, y), skipping any that fall outside the image.
bool RedNear(const QImage& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (image.valid(x + dx, y + dy) && IsRed(image.pixel(x + dx, y + dy))) return true;
    }
  }
  return false;
}

// Every red pixel of the chart's line has a red pixel at most one pixel away when every segment is
// drawn one by one, and the other way round. (Two rasterisations of one line may differ by a
// pixel where it crosses a pixel edge; a lost extreme or a wrong join is further off.)
void ExpectSameAsEverySegment(TChart& chart, const QImage& drawn) {
  // The reference: each consecutive pair joined by a 1 px line, clipped to the plot like the
  // chart's own line.
  QImage every(chart.size(), QImage::Format_RGB32);
  every.fill(Qt::white);
  {
    QPainter p(&every);
    p.setClipRect(chart.Geometry().plot);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    const TFastLineSeries& s = chart.Curve();
    for (std::size_t i = 1; i < s.Count(); ++i) {
      p.drawLine(QLineF(chart.ToPixel(s.X(i - 1), s.Y(i - 1)), chart.ToPixel(s.X(i), s.Y(i))));
    }
  }
  const QRect plot = chart.Geometry().plot.toAlignedRect();
  int red = 0, missing = 0, extra = 0;
  for (int y = plot.top(); y <= plot.bottom(); ++y) {
    for (int x = plot.left(); x <= plot.right(); ++x) {
      const bool inDrawn = IsRed(drawn.pixel(x, y));
      const bool inEvery = IsRed(every.pixel(x, y));
      red += inEvery;
      // missing counts reference pixels with no drawn red near them, extra the other way round;
      // both must be zero.
      if (inEvery && !RedNear(drawn, x, y)) ++missing;
      if (inDrawn && !RedNear(every, x, y)) ++extra;
    }
  }
  // The line must have more than 500 red pixels, so an empty drawing cannot pass the comparison
  // trivially.
  EXPECT_GT(red, 500);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(extra, 0);
}

TEST_F(ChartTest, ThinnedLineLooksLikeEverySegmentDrawn) {
  // A slightly noisy wave, many points per pixel column, and a one-point spike now and then that
  // only the column's extremes keep.
  std::vector<double> xs, ys;
  // Over X from 0 to 199.99 the plot has well over 50 points per pixel column; the noise is below
  // about 0.05 and the 1.5 spike falls on every 1499th point from 700 on.
  std::uint32_t noise = 12345;
  for (int i = 0; i < 20000; ++i) {
    // One linear congruential step; unsigned arithmetic wraps modulo 2^32.
    noise = noise * 1664525u + 1013904223u;
    xs.push_back(i * 0.01);
    ys.push_back(std::sin(i * 0.003) + (noise >> 8) * 3e-9 + (i % 1499 == 700 ? 1.5 : 0));
  }
  // X ascends, so the whole curve goes in as one batch.
  chart.Curve().AddSortedXY(xs.data(), ys.data(), xs.size());
  {
    SCOPED_TRACE("automatic scale");
    ExpectSameAsEverySegment(chart, Render());
  }
  // Zoomed in: most points lie outside, above and below the view.
  const QRectF plot = chart.Geometry().plot;
  // A 70 by 40 px drag to the lower right, which zooms to that rectangle.
  Drag(Qt::LeftButton, plot.center() - QPointF(40, 20), plot.center() + QPointF(30, 20));
  // ASSERT stops the test here, as the zoomed comparison would mean nothing without the zoom.
  ASSERT_FALSE(chart.AutomaticScale());
  {
    SCOPED_TRACE("zoomed");
    ExpectSameAsEverySegment(chart, Render());
  }
}

TEST_F(ChartTest, ExtremeValuesPaintWithoutFault) {
  // Ranges at the ends of the doubles, subnormal spans, points with no finite value, one X with a
  // -infinity Y, and values of 1e18.
  const std::vector<std::vector<TPoint>> sets = {
      {{-DBL_MAX, DBL_MAX}, {0, -DBL_MAX}, {DBL_MAX, DBL_MAX}},
      {{0, 5e-324}, {5e-324, 0}, {1e-323, 5e-324}},
      {{kNaN, kNaN}, {kInf, kInf}, {-kInf, -kInf}, {1, kNaN}},
      {{1e300, 1}, {1e300, 2}, {1e300, -kInf}, {1e300, 3}},
      {{0, 0}, {kNaN, 1}, {1, 1e18}, {2, -1e18}},
  };
  for (const auto& set : sets) {
    chart.Curve().Clear();
    // UndoZoom makes each set start from the automatic scale of its own data.
    chart.UndoZoom();
    for (const TPoint& p : set) chart.Curve().AddXY(p.x, p.y);
    Render();
    // And zoomed into a corner far smaller than the data.
    const QRectF plot = chart.Geometry().plot;
    // Six successive zooms each into a 19 by 19 px corner shrink the ranges far below the data's
    // span.
    for (int i = 0; i < 6; ++i) Drag(Qt::LeftButton, plot.topLeft() + QPointF(1, 1), plot.topLeft() + QPointF(20, 20));
    // Then a right drag scrolls the zoomed view.
    Drag(Qt::RightButton, plot.center(), plot.center() + QPointF(30, 30));
    Render();
    // However small the range, there are never more left labels than pixel rows in the plot.
    EXPECT_LE(chart.LeftLabels().size(), static_cast<std::size_t>(plot.height()));
  }
}

TEST_F(ChartTest, TinySizesPaintWithoutFault) {
  AddLine(100);
  // Includes an empty size; Render runs only for non-empty sizes, as an empty image has no pixels
  // to paint on.
  for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(30, 20), QSize(400, 30), QSize(40, 193)}) {
    chart.resize(size);
    const TChartGeometry g = chart.Geometry();
    EXPECT_GE(g.front.width(), 0) << size.width() << "x" << size.height();
    EXPECT_GE(g.front.height(), 0) << size.width() << "x" << size.height();
    if (!size.isEmpty()) Render();
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse

class ChartMouseTest : public ChartTest {
 protected:
  // Every mouse test starts with the 0 to 100 line and the plot rectangle as laid out at 400 by
  // 193.
  void SetUp() override {
    ChartTest::SetUp();
    AddLine(100);
    plot = chart.Geometry().plot;
  }
  // The values under a pixel of the series plane, from the plot's corners and the ranges.
  // The ranges span the centres of the plot's first and last pixels.
  double XAt(double px) const {
    const TAxisRange r = chart.BottomAxisRange();
    return r.min + (px - plot.left() - 0.5) / (plot.width() - 1) * (r.max - r.min);
  }
  // Y grows upward while pixels grow downward, so bottom - 0.5 gives r.min.
  double YAt(double py) const {
    const TAxisRange r = chart.LeftAxisRange();
    return r.min + (plot.bottom() - 0.5 - py) / (plot.height() - 1) * (r.max - r.min);
  }
  QRectF plot;
};

// The zoom range is read from the drag's corners: the lower pixel, to.y(), gives the smaller Y.
TEST_F(ChartMouseTest, DragRightAndDownZoomsToTheRectangle) {
  const QPointF from = plot.topLeft() + QPointF(40, 20);
  const QPointF to = from + QPointF(80, 50);
  const TAxisRange x{XAt(from.x()), XAt(to.x())};
  const TAxisRange y{YAt(to.y()), YAt(from.y())};
  Drag(Qt::LeftButton, from, to);
  EXPECT_FALSE(chart.AutomaticScale());
  EXPECT_NEAR(chart.BottomAxisRange().min, x.min, 1e-9);
  EXPECT_NEAR(chart.BottomAxisRange().max, x.max, 1e-9);
  EXPECT_NEAR(chart.LeftAxisRange().min, y.min, 1e-9);
  EXPECT_NEAR(chart.LeftAxisRange().max, y.max, 1e-9);
}

// A left drag changes nothing unless it moves more than 16 px both across and down or up; then
// down and right zooms, and any other direction restores the automatic scale.
TEST_F(ChartMouseTest, OtherDragsRestoreOrDoNothing) {
  enum TOutcome { kUnchanged, kRestored, kZoomed };
  const struct {
    const char* name;
    double dx, dy;
    TOutcome outcome;
  } cases[] = {
      {"16 px across", 16, 60, kUnchanged},   {"16 px down", 60, 16, kUnchanged},
      {"16 px back up", -60, -16, kUnchanged}, {"no move", 0, 0, kUnchanged},
      {"17 px both ways", 17, 17, kZoomed},    {"up and left", -40, -40, kRestored},
      {"up and right", 40, -40, kRestored},    {"down and left", -40, 40, kRestored},
  };
  // Taken before any zoom, so a restore must give back this exact range.
  const TAxisRange automaticX = chart.BottomAxisRange();
  for (const auto& c : cases) {
    chart.UndoZoom();
    // Each case starts from the same 110 by 60 px zoom.
    Drag(Qt::LeftButton, plot.topLeft() + QPointF(10, 10), plot.topLeft() + QPointF(120, 70));
    ASSERT_FALSE(chart.AutomaticScale());
    const TAxisRange zoomedX = chart.BottomAxisRange();
    const QPointF from = plot.center();
    Drag(Qt::LeftButton, from, from + QPointF(c.dx, c.dy));
    switch (c.outcome) {
      case kUnchanged:
        EXPECT_FALSE(chart.AutomaticScale()) << c.name;
        EXPECT_EQ(chart.BottomAxisRange(), zoomedX) << c.name;
        break;
      case kRestored:
        EXPECT_TRUE(chart.AutomaticScale()) << c.name;
        EXPECT_EQ(chart.BottomAxisRange(), automaticX) << c.name;
        break;
      case kZoomed:
        EXPECT_LT(chart.BottomAxisRange().max - chart.BottomAxisRange().min,
                  zoomedX.max - zoomedX.min) << c.name;
        break;
    }
  }
}

// Neither button may zoom, restore or scroll from a point outside the plot and its axis lines,
// including the legend and the left wall.
TEST_F(ChartMouseTest, DragStartingOutsideThePlotAndItsAxesDoesNothing) {
  const QRectF front = chart.Geometry().front;
  const QPointF outside[] = {{2, 2},
                             chart.Geometry().legend.center(),
                             {front.left() - 2, plot.bottom() - 40},   // left of the left axis
                             {front.left() + 1, plot.bottom() - 40},   // on the left wall
                             {front.left() + 40, front.bottom() + 1}};  // below the bottom axis
  for (const QPointF& from : outside) {
    Drag(Qt::LeftButton, from, from + QPointF(60, 60));
    Drag(Qt::RightButton, from, from + QPointF(60, 60));
    EXPECT_TRUE(chart.AutomaticScale()) << from.x() << "," << from.y();
  }
}

// The axis lines lie on the front face, outside the series plane; their 2-pixel lines count whole.
// The left axis moves with the width of its labels, so each place is taken from the chart as it is.
TEST_F(ChartMouseTest, DragStartingOnAnAxisLineZoomsOrScrolls) {
  const struct {
    const char* name;
    QPointF (*at)(const QRectF& front, const QRectF& plot);
  } cases[] = {
      {"left axis, outer pixel", [](const QRectF& f, const QRectF& p) { return QPointF(f.left() - 1, p.top() + 20); }},
      {"left axis, inner pixel", [](const QRectF& f, const QRectF& p) { return QPointF(f.left(), p.top() + 20); }},
      {"bottom axis, upper pixel", [](const QRectF& f, const QRectF&) { return QPointF(f.left() + 60, f.bottom() - 1); }},
      {"bottom axis, lower pixel", [](const QRectF& f, const QRectF&) { return QPointF(f.left() + 60, f.bottom()); }},
      {"where the axes meet", [](const QRectF& f, const QRectF&) { return QPointF(f.left() - 1, f.bottom()); }},
  };
  // Geometry is read again each time, as the left axis moves with its labels and so with the zoom;
  // the black pixel check makes sure the point is on the painted axis line.
  const auto onAxis = [&](const char* name, QPointF (*at)(const QRectF&, const QRectF&)) {
    const TChartGeometry g = chart.Geometry();
    const QPointF point = at(g.front, g.plot);
    EXPECT_EQ(Render().pixel(point.toPoint()), qRgb(0, 0, 0)) << name << ": not on the painted line";
    return point;
  };
  for (const auto& c : cases) {
    Drag(Qt::LeftButton, plot.topLeft() + QPointF(10, 10), plot.topLeft() + QPointF(120, 70));
    ASSERT_FALSE(chart.AutomaticScale());
    QPointF from = onAxis(c.name, c.at);
    Drag(Qt::LeftButton, from, from - QPointF(40, 40));
    EXPECT_TRUE(chart.AutomaticScale()) << c.name << ": the drag to the upper left did not restore";

    chart.UndoZoom();
    const TAxisRange x = chart.BottomAxisRange();
    from = onAxis(c.name, c.at);
    Drag(Qt::RightButton, from, from + QPointF(40, -30));
    EXPECT_FALSE(chart.AutomaticScale()) << c.name << ": the right drag did not scroll";
    EXPECT_LT(chart.BottomAxisRange().max, x.max) << c.name;
    chart.UndoZoom();
  }
}

// A zoomed range holds after Clear and after points outside it are added; labels still follow the
// range, not the data.
TEST_F(ChartMouseTest, ZoomStaysOverClearAndNewPointsUntilRestored) {
  Drag(Qt::LeftButton, plot.topLeft() + QPointF(10, 10), plot.topLeft() + QPointF(120, 70));
  const TAxisRange x = chart.BottomAxisRange();
  const TAxisRange y = chart.LeftAxisRange();
  chart.Curve().Clear();
  EXPECT_EQ(chart.BottomAxisRange(), x);
  for (int i = 0; i <= 10; ++i) chart.Curve().AddXY(500 + i, -i);
  EXPECT_EQ(chart.BottomAxisRange(), x);
  EXPECT_EQ(chart.LeftAxisRange(), y);
  EXPECT_FALSE(chart.BottomLabels().empty());

  Drag(Qt::LeftButton, plot.center(), plot.center() - QPointF(40, 40));
  // Restoring takes the span of the data present then, 500 to 510 and -10 to 0.
  EXPECT_EQ(chart.BottomAxisRange(), (TAxisRange{500, 510}));
  EXPECT_EQ(chart.LeftAxisRange(), (TAxisRange{-10, 0}));
}

TEST_F(ChartMouseTest, RightDragScrollsWithThePointerUntilItLeavesThePlot) {
  const TAxisRange x = chart.BottomAxisRange();
  const TAxisRange y = chart.LeftAxisRange();
  // Value per pixel, with the range spanning the centres of the first and last pixels.
  const double xPerPx = (x.max - x.min) / (plot.width() - 1);
  const double yPerPx = (y.max - y.min) / (plot.height() - 1);
  const QPointF from = plot.center();

  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPointF(30, -20));
  // Right by 30 px: the values 30 px left of the edges come to the edges; up 20 px likewise.
  EXPECT_FALSE(chart.AutomaticScale());
  EXPECT_NEAR(chart.BottomAxisRange().min, x.min - 30 * xPerPx, 1e-9);
  EXPECT_NEAR(chart.BottomAxisRange().max, x.max - 30 * xPerPx, 1e-9);
  EXPECT_NEAR(chart.LeftAxisRange().min, y.min - 20 * yPerPx, 1e-9);
  EXPECT_NEAR(chart.LeftAxisRange().max, y.max - 20 * yPerPx, 1e-9);

  const TAxisRange scrolledX = chart.BottomAxisRange();
  // Once the pointer leaves the plot, scrolling stops for the rest of the drag, even when the
  // pointer comes back inside.
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPointF(1, 1));
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from);
  Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPointF(40, 0));
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, from + QPointF(40, 0));
  EXPECT_EQ(chart.BottomAxisRange(), scrolledX);
}

TEST_F(ChartMouseTest, StillClickInThePlotTellsItsValuesAndButton) {
  struct TClick {
    double x, y;
    Qt::MouseButton button;
  };
  std::vector<TClick> clicks;
  const QPointF at = plot.topLeft() + QPointF(60, 30);
  // Unset, a click does nothing: no zoom, no scroll.
  Drag(Qt::LeftButton, at, at);
  EXPECT_TRUE(chart.AutomaticScale());

  // Each reported click is stored with its values and button.
  chart.OnDataClick = [&](double x, double y, Qt::MouseButton button) { clicks.push_back({x, y, button}); };
  const struct {
    const char* name;
    Qt::MouseButton button;
    QPointF from, to;
    bool click;
  } cases[] = {
      {"left, still", Qt::LeftButton, at, at, true},
      {"left, 3 px", Qt::LeftButton, at, at + QPointF(3, -3), true},
      {"right, still", Qt::RightButton, at, at, true},
      {"left, 10 px: neither click nor zoom", Qt::LeftButton, at, at + QPointF(10, 0), false},
      {"right, 10 px", Qt::RightButton, at, at + QPointF(0, 10), false},
      {"left, a zoom", Qt::LeftButton, at, at + QPointF(40, 40), false},
      {"outside the plot", Qt::LeftButton, QPointF(1, 1), QPointF(1, 1), false},
  };
  for (const auto& c : cases) {
    clicks.clear();
    chart.UndoZoom();
    const TAxisRange x = chart.BottomAxisRange();
    Drag(c.button, c.from, c.to);
    ASSERT_EQ(clicks.size(), c.click ? 1u : 0u) << c.name;
    // Cases that must not report a click only check the count.
    if (!c.click) continue;
    EXPECT_EQ(chart.BottomAxisRange(), x) << c.name;
    EXPECT_EQ(clicks[0].button, c.button) << c.name;
    // The values reported are those under the release point.
    EXPECT_NEAR(clicks[0].x, XAt(c.to.x()), 1e-9) << c.name;
    EXPECT_NEAR(clicks[0].y, YAt(c.to.y()), 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace tsc
