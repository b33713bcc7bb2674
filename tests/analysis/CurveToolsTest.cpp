#include "analysis/CurveTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelCurves.h"

namespace tsc {
namespace {

std::vector<TCurvePoint> Points(const std::vector<double>& I) {
  std::vector<TCurvePoint> p;
  for (std::size_t i = 0; i < I.size(); ++i) p.push_back({300.0 + static_cast<double>(i), I[i]});
  return p;
}

TEST(CurveTools, CurvesTheAnalysesCannotUseAreRefused) {
  const double nan = std::nan("");
  const std::vector<std::vector<TCurvePoint>> bad = {
      {{300, 1}, {301, 2}},                          // too few
      {{300, 1}, {300, 2}, {302, 1}, {303, 1}, {304, 1}},  // T repeated
      {{300, 1}, {299, 2}, {302, 1}, {303, 1}, {304, 1}},  // T back
      {{300, 1}, {301, nan}, {302, 1}, {303, 1}, {304, 1}},
      {{-1, 1}, {301, 2}, {302, 1}, {303, 1}, {304, 1}},
  };
  for (const auto& points : bad) EXPECT_THROW(CheckCurve(points, 5), EAnalysisError);
  EXPECT_NO_THROW(CheckCurve(Points({1, 2, 3, 2, 1}), 5));
}

TEST(CurveTools, ProminentMaximaFollowTheHeaderExample) {
  EXPECT_EQ(ProminentMaxima(Points({0, 1, 0, 3, 0}), 0.1), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(ProminentMaxima(Points({0, 1, 0, 3, 0}), 0.5), (std::vector<std::size_t>{3}));
  // A flat top counts once; a step on a slope is no maximum; noise below the prominence is ignored.
  EXPECT_EQ(ProminentMaxima(Points({0, 2, 2, 2, 0}), 0.1), (std::vector<std::size_t>{1}));
  EXPECT_EQ(ProminentMaxima(Points({0, 1, 1, 2, 3, 0}), 0.1), (std::vector<std::size_t>{4}));
  EXPECT_EQ(ProminentMaxima(Points({0, 10, 9.9, 10.05, 5, 0}), 0.05), (std::vector<std::size_t>{3}));
}

// The corrected trapezoid rule is exact for a cubic on a uniform grid; the plain one is not.
TEST(CurveTools, RemainingIntegralIsExactForACubic) {
  std::vector<TCurvePoint> p;
  for (int i = 0; i <= 40; ++i) {
    const double T = 300 + 0.5 * i;
    const double u = T - 300;
    p.push_back({T, 2 + u - 0.1 * u * u + 0.003 * u * u * u});
  }
  auto primitive = [](double u) { return 2 * u + u * u / 2 - 0.1 * u * u * u / 3 + 0.003 * u * u * u * u / 4; };
  const std::vector<double> remaining = RemainingIntegrals(p);
  for (std::size_t i = 0; i < p.size(); i += 7) {
    EXPECT_NEAR(remaining[i], primitive(20) - primitive(p[i].T - 300), 1e-10) << p[i].T;
  }
  EXPECT_GT(std::abs(TrapezoidIntegral(p) - primitive(20)), 1e-3);
}

// The refined top of an exact first-order peak on a 1 K grid lies within a few mK of the true Tm.
TEST(CurveTools, RefinedTopOfAPeakOnACoarseGrid) {
  for (const double beta : {0.1, 1.0, 10.0}) {
    const auto p = test::ModelCurve({{1.0, 1e12}}, beta, 250, 550, 1);
    const auto top = RefinePeakTop(p, LargestPoint(p));
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->T, test::FirstOrderTm(1.0, 1e12, beta), 0.005) << beta;
  }
  EXPECT_FALSE(RefinePeakTop(Points({1, 2, 3}), 2));   // at the end
  EXPECT_FALSE(RefinePeakTop(Points({1, 0, 1}), 1));   // a dip, not a top
}

TEST(CurveTools, BackgroundCurveIsInterpolatedAndHeldBeyondItsEnds) {
  TNotices notices;
  TCurveBackground background{0.5, {{301, 1}, {303, 3}}};
  const auto out = SubtractBackground(Points({10, 10, 10, 10, 10}), background, notices);
  const std::vector<double> expected = {8.5, 8.5, 7.5, 6.5, 6.5};
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_DOUBLE_EQ(out[i].I, expected[i]) << i;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, "background_extrapolated");
}

}  // namespace
}  // namespace tsc
