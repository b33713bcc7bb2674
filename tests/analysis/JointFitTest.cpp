// The joint fit of a heating-rate series, on the exact curves of joint_series.py (two first-order
// traps at 0.1, 0.3, 1 and 3 K/s, written with mpmath from the rate equation): the traps to
// rounding without noise, within a few σ with seeded noise and narrower than any single fit, and
// coded refusals of what it cannot fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ModelCurves.h"
#include "analysis/JointFit.h"
#include "fit/GlowFit.h"

namespace tsc {
namespace {

using test::Has;
using test::TTrap;

// The traps the reference script wrote (E eV, s 1/s).
const std::vector<TTrap> kTraps = {{0.9, 1e11}, {1.2, 1e13}};

std::vector<TSeriesCurve> ReferenceSeries() {
  std::ifstream in(std::string(TSC_ANALYSIS_DATA) + "/joint_series.txt");
  std::vector<TSeriesCurve> series;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double beta = 0, T = 0, I = 0;
    fields >> beta >> T >> I;
    if (series.empty() || series.back().beta != beta) series.push_back({std::to_string(beta) + " K/s", beta, {}, {}, {}});
    series.back().points.push_back({T, I});
  }
  EXPECT_EQ(series.size(), 4u);
  return series;
}

// Gaussian noise of `fraction` of each curve's maximum, and a linear background of `background`
// times it at 300 K rising to twice that at 500 K.
std::vector<TSeriesCurve> Measured(std::vector<TSeriesCurve> series, double fraction, double background,
                                   unsigned seed) {
  std::mt19937_64 random(seed);
  for (TSeriesCurve& curve : series) {
    double top = 0;
    for (const TCurvePoint& p : curve.points) top = std::max(top, p.I);
    std::normal_distribution<double> noise(0, fraction * top);
    for (TCurvePoint& p : curve.points) p.I += noise(random) + background * top * (1 + (p.T - 300) / 200);
  }
  return series;
}

void ExpectTraps(const TJointFitResult& r, double tolE, double tolLnS) {
  ASSERT_TRUE(r.fitted);
  ASSERT_EQ(r.peaks.size(), kTraps.size());
  for (std::size_t p = 0; p < kTraps.size(); ++p) {
    EXPECT_NEAR(r.peaks[p].E.value, kTraps[p].E, tolE) << "peak " << p;
    EXPECT_NEAR(r.peaks[p].lnS.value, std::log(kTraps[p].s), tolLnS) << "peak " << p;
  }
}

// Without noise the traps come back to rounding, from given traps well off and from the single
// fits alike, on curves of different lengths and grids (the 1 K/s curve on every second point from
// 300 K), and each curve's peaks lie at the Tm the trap demands at its rate.
TEST(JointFit, ExactSeriesGivesTheTraps) {
  std::vector<TSeriesCurve> series = ReferenceSeries();
  std::vector<TCurvePoint> thinned;
  for (std::size_t i = 40; i < series[2].points.size(); i += 2) thinned.push_back(series[2].points[i]);
  series[2].points = thinned;
  const std::vector<TJointTrap> offStart = {{0.95, 1e12}, {1.1, 1e12}};
  for (const auto& start : {offStart, std::vector<TJointTrap>{}}) {
    TJointFitOptions options;
    options.peaks = start;
    options.peakCount = 2;
    const TJointFitResult r = JointFit(series, options);
    SCOPED_TRACE(start.empty() ? "from single fits" : "from given traps");
    ExpectTraps(r, 1e-6, 1e-4);
    EXPECT_TRUE(r.converged);
    EXPECT_TRUE(r.notices.empty());
    ASSERT_EQ(r.curves.size(), series.size());
    for (std::size_t c = 0; c < series.size(); ++c) {
      ASSERT_EQ(r.curves[c].fitted.size(), series[c].points.size());
      for (std::size_t p = 0; p < kTraps.size(); ++p)
        EXPECT_NEAR(r.curves[c].Tm[p], test::FirstOrderTm(kTraps[p].E, kTraps[p].s, series[c].beta), 1e-4);
    }
  }
}

// With 1 % noise (and in the second row a linear background fitted per curve) E and ln s lie within
// 3σ of the truth, and the joint σ(E) is below that of the single fit of each curve by the same
// model (FitGlowCurve, first order, the same background).
TEST(JointFit, NoisySeriesNarrowsTheErrorsOfEverySingleFit) {
  struct Row {
    const char* name;
    TJointBackground background;
    double level;
  };
  for (const Row& row : {Row{"no background", TJointBackground::None, 0},
                         Row{"linear background", TJointBackground::Linear, 0.02}}) {
    SCOPED_TRACE(row.name);
    const auto series = Measured(ReferenceSeries(), 0.01, row.level, 7);
    TJointFitOptions options;
    options.peakCount = 2;
    options.background = row.background;
    const TJointFitResult r = JointFit(series, options);
    ExpectTraps(r, 0.05, 2);
    ASSERT_TRUE(r.errorsDetermined);
    for (std::size_t p = 0; p < kTraps.size(); ++p) {
      const TJointPeak& peak = r.peaks[p];
      EXPECT_LE(std::abs(peak.E.value - kTraps[p].E), 3 * *peak.E.error);
      EXPECT_LE(std::abs(peak.lnS.value - std::log(kTraps[p].s)), 3 * *peak.lnS.error);
      std::printf("%s, peak %zu: joint E %.5f +- %.5f eV, s %.4g /s (ln s +- %.4f)\n", row.name, p, peak.E.value,
                  *peak.E.error, peak.s.value, *peak.lnS.error);
    }
    for (const TSeriesCurve& curve : series) {
      std::vector<double> T, I;
      for (const TCurvePoint& q : curve.points) {
        T.push_back(q.T);
        I.push_back(q.I);
      }
      TFitOptions single;
      single.peakCount = 2;
      single.background = row.background == TJointBackground::Linear ? TBackground::Linear : TBackground::None;
      const TFitResult f = FitGlowCurve(T, I, single);
      ASSERT_EQ(f.status, TFitStatus::Fitted);
      ASSERT_TRUE(f.errorsDetermined);
      for (std::size_t p = 0; p < kTraps.size(); ++p) {
        std::printf("  single %s, peak %zu: E %.5f +- %.5f eV\n", curve.label.c_str(), p, f.peaks[p].E.value,
                    f.peaks[p].E.error);
        EXPECT_LT(*r.peaks[p].E.error, f.peaks[p].E.error) << curve.label << " peak " << p;
      }
    }
  }
}

// The errors are honest: over 40 draws of the noise, 1 % of each curve's own maximum (so the 3 K/s
// curve is 30 times noisier than the 0.1 K/s one), the scatter of E and ln s matches their mean σ.
// Weighted alike, σ(E) would come out 1.8 times too small here.
TEST(JointFit, ErrorsMatchTheScatterOverNoiseDraws) {
  const auto exact = ReferenceSeries();
  TJointFitOptions options;
  options.peaks = {{0.9, 1e11}, {1.2, 1e13}};
  const std::size_t draws = 40;
  std::vector<std::vector<double>> values(4);
  std::vector<double> meanError(4, 0);
  for (unsigned seed = 1; seed <= draws; ++seed) {
    const TJointFitResult r = JointFit(Measured(exact, 0.01, 0, seed), options);
    ASSERT_TRUE(r.fitted && r.errorsDetermined);
    for (std::size_t p = 0; p < 2; ++p) {
      values[2 * p].push_back(r.peaks[p].E.value);
      values[2 * p + 1].push_back(r.peaks[p].lnS.value);
      meanError[2 * p] += *r.peaks[p].E.error / draws;
      meanError[2 * p + 1] += *r.peaks[p].lnS.error / draws;
    }
  }
  for (std::size_t j = 0; j < values.size(); ++j) {
    double mean = 0, square = 0;
    for (const double v : values[j]) mean += v / draws;
    for (const double v : values[j]) square += (v - mean) * (v - mean) / (draws - 1);
    const double ratio = std::sqrt(square) / meanError[j];
    EXPECT_GT(ratio, 0.7) << "parameter " << j;
    EXPECT_LT(ratio, 1.4) << "parameter " << j;
  }
}

// What a joint fit cannot use is refused with its code, never thrown.
TEST(JointFit, RefusesWhatItCannotFit) {
  const auto exact = ReferenceSeries();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto withRate = [&](double beta) {
    auto s = exact;
    s[1].beta = beta;
    return s;
  };
  auto withStart = [](std::vector<TJointTrap> traps) {
    TJointFitOptions o;
    o.peaks = std::move(traps);
    return o;
  };
  std::vector<TSeriesCurve> short3 = exact, notRising = exact, notFinite = exact;
  short3[3].points.resize(3);
  std::swap(notRising[0].points[5], notRising[0].points[6]);
  notFinite[2].points[100].I = nan;
  const TJointFitOptions good = withStart({{0.9, 1e11}, {1.2, 1e13}});
  struct Row {
    const char* name;
    std::vector<TSeriesCurve> series;
    TJointFitOptions options;
    const char* code;
  } rows[] = {
      {"empty series", {}, good, "joint_empty_series"},
      {"too many curves", std::vector<TSeriesCurve>(kMaxJointCurves + 1, exact[0]), good, "joint_too_many_curves"},
      {"zero rate", withRate(0), good, "joint_bad_heating_rate"},
      {"negative rate", withRate(-1), good, "joint_bad_heating_rate"},
      {"rate not a number", withRate(nan), good, "joint_bad_heating_rate"},
      {"three points", short3, good, "joint_bad_curve"},
      {"temperature steps back", notRising, good, "joint_bad_curve"},
      {"current not finite", notFinite, good, "joint_bad_curve"},
      {"negative E", exact, withStart({{-0.9, 1e11}}), "joint_bad_start"},
      {"zero s", exact, withStart({{0.9, 0}}), "joint_bad_start"},
      {"s infinite", exact, withStart({{0.9, std::numeric_limits<double>::infinity()}}), "joint_bad_start"},
      {"too many peaks", exact, withStart(std::vector<TJointTrap>(kMaxJointPeaks + 1, {0.9, 1e11})),
       "joint_bad_start"},
  };
  for (const Row& row : rows) {
    const TJointFitResult r = JointFit(row.series, row.options);
    EXPECT_FALSE(r.fitted) << row.name;
    EXPECT_TRUE(Has(r.notices, row.code)) << row.name;
  }
}

// One rate measured four times fits, but warns that E and s are no better than one curve's.
TEST(JointFit, OneRateWarns) {
  auto series = ReferenceSeries();
  for (auto& curve : series) curve = series[2];
  TJointFitOptions options;
  options.peaks = {{0.9, 1e11}, {1.2, 1e13}};
  const TJointFitResult r = JointFit(series, options);
  EXPECT_TRUE(r.fitted);
  EXPECT_TRUE(Has(r.notices, "joint_same_heating_rate"));
}

}  // namespace
}  // namespace tsc
