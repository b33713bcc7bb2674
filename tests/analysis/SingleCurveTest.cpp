// The methods on one curve, on exact model curves with known E and s (ModelCurves.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ModelCurves.h"
#include "analysis/Bucci.h"
#include "analysis/InitialRise.h"
#include "analysis/ReleasedCharge.h"

namespace tsc {
namespace {

using test::ModelCurve;
using test::TTrap;

using test::Has;

std::string Codes(const TNotices& notices) {
  std::string s;
  for (const TNotice& n : notices) s += n.code + ": " + n.text + "\n";
  return s;
}

// The trap of tests/analysis/initial_rise_bias.py: Tm 384.560 K at 1 K/s.
const TTrap kMain{1.0, 1e12};
// initial_rise_bias.py: the default range (10 % down to 0.1 %) gives -0.5135 %; the range from 0.3 % to
// 30 %, between 314.2809 K and 360.2602 K, gives -1.7458 %.
constexpr double kBias10 = -0.00513501;
constexpr double kBias30 = -0.0174576;

TEST(InitialRise, TableOnExactCurves) {
  struct Row {
    const char* name;
    std::vector<TTrap> traps;
    TInitialRiseOptions options;
    double E;          // expected
    double tolerance;  // of E
    std::optional<double> bias;  // the stated model bias
    const char* notice;  // expected code, or "" for none
  };
  TInitialRiseOptions window30;
  window30.windowLow = 314.2809;
  window30.windowHigh = 360.2602;
  TInitialRiseOptions nearSmall;
  nearSmall.peakNear = 280;
  const Row rows[] = {
      {"first order, 10 %", {kMain}, {}, 1.0 * (1 + kBias10), 2e-4, kBias10, ""},
      {"window to 30 %", {kMain}, window30, 1.0 * (1 + kBias30), 2e-4, kBias30, "initial_rise_above_fraction"},
      // The rising edge does not depend on the order: a second-order peak gives E within 2 %.
      {"second order", {{1.0, 1e12, 1, 2}}, {}, 1.0, 0.02, std::nullopt, ""},
      // A small peak well below the main one: the default takes the largest, peakNear the small one.
      {"two peaks, the largest", {{0.7, 1e12, 0.3}, kMain}, {}, 1.0 * (1 + kBias10), 5e-4, std::nullopt, ""},
      {"two peaks, the small one", {{0.7, 1e12, 0.3}, kMain}, nearSmall, 0.7 * (1 + kBias10), 2e-3, std::nullopt, ""},
      // A peak on the main one's rising edge: the range is not the main peak's alone.
      {"overlapping peaks", {{0.9, 1e12, 0.5}, kMain}, {}, 1.0, 1.0, std::nullopt, "initial_rise_other_peak"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto points = ModelCurve(row.traps, 1.0, 200, 500, 0.05);
    const TInitialRiseResult r = InitialRise(points, row.options);
    EXPECT_NEAR(r.E, row.E, row.tolerance);
    if (row.bias) {
      EXPECT_NEAR(r.modelBias, *row.bias, 1e-4);
    }
    if (*row.notice) {
      EXPECT_TRUE(Has(r.notices, row.notice)) << Codes(r.notices);
      continue;
    }
    EXPECT_TRUE(r.notices.empty()) << Codes(r.notices);
    // On an exact curve the scatter about the line is the line's curvature alone.
    EXPECT_LT(r.EStandardError, 1e-3 * r.E);
    EXPECT_GT(r.used.size(), 100u);
    EXPECT_LE(r.topFraction, 0.1 + 1e-12);
  }
}

TEST(InitialRise, BackgroundIsTakenOffAndNoiseSetsTheFloor) {
  auto points = ModelCurve({kMain}, 1.0, 200, 500, 0.05);
  const double top = std::max_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.I < b.I; })->I;
  // A constant offset of 1 % of the top, and a measured background curve of the same.
  for (auto& p : points) p.I += 0.01 * top;
  TInitialRiseOptions constant;
  constant.background.constant = 0.01 * top;
  TInitialRiseOptions curve;
  curve.background.curve = {{150, 0.01 * top}, {600, 0.01 * top}};
  for (const auto& o : {constant, curve}) EXPECT_NEAR(InitialRise(points, o).E, 1.0 * (1 + kBias10), 2e-4);
  // Without it the offset flattens the edge.
  EXPECT_LT(InitialRise(points).E, 0.9);
  // Deterministic noise of 0.5 % of the top: the range stops above the noise floor.
  auto noisy = ModelCurve({kMain}, 1.0, 200, 500, 0.05);
  unsigned state = 12345;
  for (auto& p : noisy) {
    state = state * 1103515245u + 12345u;
    p.I += 0.005 * top * ((static_cast<double>(state >> 8) / 16777216.0) - 0.5) * 3.4641;
  }
  const TInitialRiseResult r = InitialRise(noisy);
  EXPECT_GT(r.bottomFraction, 0.01);
  EXPECT_NEAR(r.E, 1.0, 5 * r.EStandardError + 0.02);
  EXPECT_THROW(InitialRise(std::vector<TCurvePoint>{{300, 0}, {301, 0}, {302, 0}, {303, 0}, {304, 0}}),
               EAnalysisError);
}

TEST(Bucci, TableOnExactCurves) {
  struct Row {
    const char* name;
    std::vector<TTrap> traps;
    std::optional<double> endT;
    double tolerance;  // relative, of E
    const char* notice;
  };
  const Row rows[] = {
      {"first order", {kMain}, std::nullopt, 1e-4, ""},
      {"first order, slower and faster", {{1.3, 1e14}}, std::nullopt, 1e-4, ""},
      {"second order", {{1.0, 1e12, 1, 2}}, std::nullopt, 1.0, "bucci_not_straight"},
      {"next peak inside the integral", {kMain, {1.1, 1e12, 0.5}}, std::nullopt, 1.0, "bucci_range_into_next_peak"},
      {"end before the tail", {kMain}, 392.0, 1.0, "bucci_end_before_tail"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TBucciOptions o;
    o.beta = 0.5;
    o.endT = row.endT;
    const auto points = ModelCurve(row.traps, o.beta, 250, 600, 0.02);
    const TBucciResult r = BucciPlot(points, o);
    const TTrap& trap = row.traps.front();
    if (*row.notice) {
      EXPECT_TRUE(Has(r.notices, row.notice)) << Codes(r.notices);
      continue;
    }
    EXPECT_TRUE(r.notices.empty()) << Codes(r.notices);
    EXPECT_NEAR(r.E, trap.E, row.tolerance * trap.E);
    EXPECT_NEAR(r.lnTau0, -std::log(trap.s), 5e-3);
    EXPECT_LT(r.EStandardError, 1e-5 * trap.E);
    EXPECT_NEAR(std::log(r.s), std::log(trap.s), 3 * r.lnTau0StandardError + 5e-3);
    EXPECT_LT(r.lowT, test::FirstOrderTm(trap.E, trap.s, o.beta));
    EXPECT_GT(r.highT, test::FirstOrderTm(trap.E, trap.s, o.beta));
    EXPECT_EQ(r.x.size(), r.y.size());
  }
}

// Q = (1/β) ∫ I dT = n0 (exp(-ρ(T0)) - exp(-ρ(T1))) for a first-order trap holding n0 coulombs.
TEST(ReleasedCharge, ChargePolarizationAndCarriersOfExactPeaks) {
  const double beta = 0.1, area = 1e-4;
  const TTrap a{0.9, 1e12, 2e-9}, b{1.2, 1e12, 1e-9};
  const auto whole = ModelCurve({a, b}, beta, 200, 600, 0.1);
  const std::vector<std::vector<TCurvePoint>> peaks = {ModelCurve({a}, beta, 200, 600, 0.1),
                                                       ModelCurve({b}, beta, 200, 600, 0.1)};
  auto charge = [&](const TTrap& t) {
    return t.n0 * (std::exp(-test::Released(t, beta, 200)) - std::exp(-test::Released(t, beta, 600)));
  };
  const TChargeResult r = ReleasedCharge(whole, {beta, area, {}}, peaks);
  const double expected = charge(a) + charge(b);
  EXPECT_NEAR(r.whole.charge, expected, 1e-7 * expected);
  EXPECT_LE(std::abs(r.whole.charge - expected), r.whole.chargeStandardError + 1e-12 * expected);
  EXPECT_NEAR(*r.whole.polarization, expected / area, 1e-7 * expected / area);
  EXPECT_NEAR(*r.whole.carriersPerArea, expected / area / 1.602176634e-19, 1e-7 * expected / area / 1.602176634e-19);
  ASSERT_EQ(r.peaks.size(), 2u);
  EXPECT_NEAR(r.peaks[0].charge, charge(a), 1e-7 * charge(a));
  EXPECT_NEAR(r.peaks[1].charge, charge(b), 1e-7 * charge(b));
  EXPECT_TRUE(r.notices.empty()) << Codes(r.notices);
  EXPECT_EQ(r.chargeUnit + " " + r.polarizationUnit + " " + r.carriersPerAreaUnit, "C C/m^2 1/m^2");
  // Cut before the second peak has ended.
  const auto cut = ModelCurve({a, b}, beta, 200, 420, 0.1);
  EXPECT_TRUE(Has(ReleasedCharge(cut, {beta, std::nullopt, {}}).notices, "charge_curve_cut"));
  EXPECT_FALSE(ReleasedCharge(cut, {beta, std::nullopt, {}}).whole.polarization);
  EXPECT_THROW(ReleasedCharge(whole, {0, std::nullopt, {}}), EAnalysisError);
  EXPECT_THROW(ReleasedCharge(whole, {beta, -1.0, {}}), EAnalysisError);
}

}  // namespace
}  // namespace tsc
