// The methods on series of curves, on exact model curves with known E and s (ModelCurves.h), and the
// series reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ModelCurves.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/MeasuredSeries.h"
#include "analysis/PartialHeating.h"
#include "analysis/ThermalSampling.h"
#include "fit/MeasuredFile.h"

namespace tsc {
namespace {

using test::ModelCurve;
using test::TTrap;

using test::Has;

std::vector<TSeriesCurve> RateSeries(const TTrap& trap, const std::vector<double>& betas, double step) {
  std::vector<TSeriesCurve> series;
  for (const double beta : betas) {
    series.push_back({std::to_string(beta) + " K/s", beta, std::nullopt, ModelCurve({trap}, beta, 250, 550, step), {}});
  }
  return series;
}

// Tm read off a 1 K grid gives E and s visibly off; refined from the points, the line gives the true
// E = 1 eV and s = 1e12 /s within twice its σ (1.3σ and 1.4σ here: the σ of a line through five
// points is itself uncertain, and the Tm's are off by up to a millikelvin in a pattern, not at random).
TEST(HeatingRateMethod, RefinedPeakTemperaturesGiveTheTrueTrap) {
  const std::vector<double> betas = {0.5, 1, 2, 4, 8};
  const auto series = RateSeries({1.0, 1e12}, betas, 1.0);
  const THeatingRateResult r = HeatingRateMethod(series);
  ASSERT_TRUE(r.fit);
  EXPECT_EQ(r.fit->count, betas.size());
  EXPECT_TRUE(r.notices.empty());
  EXPECT_LE(std::abs(r.fit->E - 1.0), 2 * r.fit->EStandardError);
  EXPECT_LE(std::abs(r.fit->lnFrequency - std::log(1e12)), 2 * r.fit->lnFrequencyStandardError);
  std::printf("refined: E %.7f +- %.2g eV, s %.5g /s (ln s +- %.2g)\n", r.fit->E, r.fit->EStandardError,
              r.fit->frequency, r.fit->lnFrequencyStandardError);
  EXPECT_NEAR(r.fit->E, 1.0, 1e-3);
  EXPECT_NEAR(r.fit->lnFrequency, std::log(1e12), 0.03);
  for (std::size_t i = 0; i < betas.size(); ++i) {
    EXPECT_NEAR(*r.rows[i].Tm, test::FirstOrderTm(1.0, 1e12, betas[i]), 0.005);
  }
  // The grid's Tm alone: the same line is off by many of the refined line's σ.
  std::vector<double> gridTm;
  for (const auto& row : r.rows) gridTm.push_back(row.gridTm);
  const auto coarse = FitHeatingRates(betas, gridTm, kCodataBoltzmannEv);
  ASSERT_TRUE(coarse);
  std::printf("grid Tm: E %.4f eV, s %.3g /s\n", coarse->E, coarse->frequency);
  EXPECT_GT(std::abs(coarse->E - 1.0), 10 * r.fit->EStandardError);
}

TEST(HeatingRateMethod, RowsWithoutAPeakAreLeftOutAndNamed) {
  auto series = RateSeries({1.0, 1e12}, {0.1, 1, 10}, 0.5);
  // A curve that ends before its peak, and one too short to analyse.
  series.push_back({"cut", 3, std::nullopt, ModelCurve({{1.0, 1e12}}, 3, 250, 380, 0.5), {}});
  series.push_back({"short", 4, std::nullopt, {{300, 1}, {301, 2}}, {}});
  const THeatingRateResult r = HeatingRateMethod(series);
  ASSERT_TRUE(r.fit);
  EXPECT_EQ(r.fit->count, 3u);
  EXPECT_NEAR(r.fit->E, 1.0, 2e-3);
  ASSERT_EQ(r.rows.size(), 5u);
  EXPECT_FALSE(r.rows[3].Tm);
  EXPECT_FALSE(r.rows[4].Tm);
  EXPECT_FALSE(r.rows[3].leftOut.empty());
  EXPECT_EQ(std::count_if(r.notices.begin(), r.notices.end(),
                          [](const TNotice& n) { return n.code == "heating_rate_row_left_out"; }),
            2);
  // Two rates are not a line with a check.
  series.resize(2);
  EXPECT_TRUE(Has(HeatingRateMethod(series).notices, "heating_rate_too_few_rates"));
}

std::vector<TSeriesCurve> StopSeries(const std::vector<TTrap>& traps, double from, double to, double step) {
  std::vector<TSeriesCurve> series;
  for (double stop = from; stop <= to + 1e-9; stop += step) {
    series.push_back({"stop " + std::to_string(stop), 0.5, stop, ModelCurve(traps, 0.5, 200, 600, 0.2, stop), {}});
  }
  return series;
}

// Two discrete levels make two plateaus, each named as a peak with its E; a spread of levels makes Tm
// climb with Tstop, a sloped part whose initial-rise energies spread too.
TEST(PartialHeating, PlateausArePeaksAndSlopesAreDistributions) {
  const TTrap low{0.9, 1e12, 1}, high{1.3, 1e12, 1};
  const TPartialHeatingResult discrete = PartialHeating(StopSeries({low, high}, 250, 470, 10));
  std::vector<TPartialHeatingSegment> plateaus;
  for (const auto& s : discrete.segments) {
    if (s.plateau) plateaus.push_back(s);
  }
  ASSERT_EQ(plateaus.size(), 2u);
  EXPECT_NEAR(plateaus[0].TmMean, test::FirstOrderTm(0.9, 1e12, 0.5), 0.05);
  EXPECT_NEAR(plateaus[1].TmMean, test::FirstOrderTm(1.3, 1e12, 0.5), 0.05);
  EXPECT_NEAR(*plateaus[0].EMean, 0.9, 0.01);
  EXPECT_NEAR(*plateaus[1].EMean, 1.3, 0.015);

  std::vector<TTrap> spread;
  for (int i = 0; i <= 40; ++i) spread.push_back({0.8 + 0.01 * i, 1e12, 1});
  const TPartialHeatingResult distribution = PartialHeating(StopSeries(spread, 260, 380, 10));
  const auto sloped = std::find_if(distribution.segments.begin(), distribution.segments.end(),
                                   [](const auto& s) { return !s.plateau; });
  ASSERT_NE(sloped, distribution.segments.end());
  EXPECT_GT(sloped->last - sloped->first, 5u);
  EXPECT_GT(sloped->TmHigh - sloped->TmLow, 20);
  EXPECT_GT(*sloped->EHigh - *sloped->ELow, 0.1);
  // A curve without a stop temperature is named and left out.
  auto series = StopSeries({low}, 250, 270, 10);
  series[1].stopT.reset();
  const TPartialHeatingResult r = PartialHeating(series);
  EXPECT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(Has(r.notices, "partial_heating_no_stop"));
}

// Levels on the compensation law ln τ0 = ln τc − E/(kTc) (Tc 350 K, τc 1 s) give Bucci lines through
// (Tc, τc); levels off it give lines that do not meet, and the result says so.
TEST(ThermalSampling, CompensationPointAndLinesThatDoNotMeet) {
  struct Row {
    const char* name;
    std::vector<double> factors;  // s off the law by these factors
    const char* notice;
  };
  const Row rows[] = {
      {"on the law", {1, 1, 1, 1, 1}, ""},
      {"off the law", {1, 3, 0.3, 2, 0.5}, "compensation_lines_do_not_meet"},
      {"two lines", {1, 1}, "compensation_untested"},
  };
  const double Tc = 350, tauC = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<TSeriesCurve> series;
    for (std::size_t i = 0; i < row.factors.size(); ++i) {
      const double E = 0.8 + 0.1 * static_cast<double>(i);
      const double s = std::exp(E / (kCodataBoltzmannEv * Tc)) / tauC * row.factors[i];
      series.push_back({"E " + std::to_string(E), 0.2, std::nullopt, ModelCurve({{E, s}}, 0.2, 150, 500, 0.02), {}});
    }
    const TThermalSamplingResult r = ThermalSampling(series);
    ASSERT_EQ(r.lines.size(), row.factors.size());
    ASSERT_TRUE(r.compensation);
    if (*row.notice) {
      EXPECT_TRUE(Has(r.notices, row.notice));
      if (std::string(row.notice) == "compensation_untested") {
        EXPECT_NEAR(r.compensation->Tc, Tc, 0.1);
      }
      continue;
    }
    EXPECT_TRUE(r.notices.empty()) << (r.notices.empty() ? "" : r.notices[0].text);
    EXPECT_NEAR(r.compensation->Tc, Tc, std::max(0.05, 3 * r.compensation->TcStandardError));
    EXPECT_NEAR(r.compensation->lnTauC, std::log(tauC), std::max(0.01, 3 * r.compensation->lnTauCStandardError));
    EXPECT_LT(r.compensation->TcStandardError, 0.5);
  }
}

class SeriesFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tsc_series_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(SeriesFiles, ReadsEachCurveWithItsLabelAndRate) {
  const std::string a = Write("a.txt", "T,I\n300,1\n301,2\n302,1\n");
  const std::string b = Write("b.txt", "20 1\n21 3\n19 2\n");
  // A log with a time column: 0.5 K/s measured from it.
  const std::string c = Write("c.txt", "t;T;I\n0;300;1\n2;301;2,5\n4;302;1\n");
  TColumnChoice withTime;
  withTime.time = "t";
  withTime.temperature = "T";
  withTime.current = "I";
  const std::vector<TSeriesEntry> entries = {{a, "", 2.0, TRateUnit::KelvinPerMinute, std::nullopt, {}},
                                             {b, "fast", 0.5, TRateUnit::KelvinPerSecond, 100.0, {}},
                                             {c, "log", std::nullopt, TRateUnit::KelvinPerSecond, {}, withTime}};
  const auto series = ReadMeasuredSeries(entries, TTemperatureUnit::Celsius);
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].label, a);
  EXPECT_DOUBLE_EQ(series[0].beta, 2.0 / 60);
  EXPECT_DOUBLE_EQ(series[0].points[1].T, 301 + 273.15);
  EXPECT_TRUE(series[0].notices.empty());
  EXPECT_EQ(series[1].label, "fast");
  EXPECT_DOUBLE_EQ(series[1].beta, 0.5);
  EXPECT_DOUBLE_EQ(*series[1].stopT, 373.15);
  ASSERT_EQ(series[1].notices.size(), 1u);
  EXPECT_EQ(series[1].notices[0].code, "temperature_steps_back");
  EXPECT_NE(series[1].notices[0].text.find(b), std::string::npos);
  EXPECT_NEAR(series[2].beta, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(series[2].points[1].I, 2.5);
  const std::vector<TSeriesEntry> missing = {{(dir_ / "none.txt").string(), "", 1.0, TRateUnit::KelvinPerSecond, {}, {}}};
  EXPECT_THROW(ReadMeasuredSeries(missing), EMeasuredFileError);
  for (const auto& [rate, code] : {std::pair{std::optional<double>(0.0), "bad_heating_rate"},
                                   std::pair{std::optional<double>(), "no_heating_rate"}}) {
    const std::vector<TSeriesEntry> bad = {{a, "", rate, TRateUnit::KelvinPerSecond, {}, {}}};
    try {
      ReadMeasuredSeries(bad);
      ADD_FAILURE() << code;
    } catch (const EMeasuredFileError& e) {
      EXPECT_EQ(e.code(), code);
    }
  }
}

}  // namespace
}  // namespace tsc
