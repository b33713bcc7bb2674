// The search for the real peaks: the automatic count on curves shaped like measured ones (truth
// known: the peaks they were made of), on counting noise, the noise model it weighs residuals by,
// and what a user's number of starts and the progress of the whole count mean.
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "MeasuredLike.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/MultiStart.h"
#include "fit/NoiseModel.h"

namespace tsc {
namespace {

using test::MakeMeasuredLike;
using test::MeasuredLikeCurves;
using test::TNoiseKind;

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Every curve of a measured kind gets its true number of peaks, each inside the default bounds
// with a plausible frequency factor, says why the count stopped, and reaches a sum of squares as
// low as a plain fit of the same number of peaks from the true peak temperatures.
TEST(PeakSearch, MeasuredLikeCurvesGetTheirCount) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    for (const test::TMeasuredLike& c : MeasuredLikeCurves(seed)) {
      SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
      TFitOptions options;
      options.background = c.truth.background;
      const TFitResult r = FitGlowCurve(c.T, c.I, options);
      ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
      EXPECT_EQ(r.peaks.size(), c.truth.peaks.size());
      EXPECT_FALSE(r.peakCount.code.empty());
      for (const TFittedPeak& p : r.peaks) {
        EXPECT_GT(p.E.value, kDefaultMinE);
        EXPECT_LT(p.E.value, kDefaultMaxE);
        EXPECT_GE(p.s.value, kDefaultMinFrequency);
        EXPECT_LE(p.s.value, kDefaultMaxFrequency);
      }
      TFitOptions plain = options;
      for (const TGlowPeak& p : c.truth.peaks) plain.peakAt.push_back(p.Tm);
      const TFitResult visible = FitGlowCurve(c.T, c.I, plain);
      ASSERT_EQ(visible.status, TFitStatus::Fitted) << visible.failure;
      if (r.peaks.size() == c.truth.peaks.size()) {
        EXPECT_LE(r.sumOfSquares, visible.sumOfSquares * (1 + 1e-6));
      }
      EXPECT_TRUE(visible.peakCount.code.empty());
      EXPECT_EQ(nlohmann::json::parse(FitReportJson(r))["peak_count"]["code"], r.peakCount.code);
      EXPECT_TRUE(nlohmann::json::parse(FitReportJson(visible))["peak_count"].is_null());
    }
  }
}

// Counting noise (the model is the mean count, 1000 at the highest peak's top) on one to four
// peaks, 12 seeds each: the count is right in nearly every try.
TEST(PeakSearch, CountingNoiseMonteCarlo) {
  const std::vector<TGlowPeak> all = {{1000, 0.9, 340}, {700, 1.1, 385}, {900, 1.2, 420}, {500, 1.3, 460}};
  constexpr int kTries = 12;
  int right = 0;
  for (std::size_t k = 1; k <= all.size(); ++k) {
    int rightOfK = 0;
    for (int seed = 1; seed <= kTries; ++seed) {
      const test::TMeasuredLike c =
          MakeMeasuredLike("counts", test::FirstOrderPeaks({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k)}),
                           300, 500, 300, TNoiseKind::Counting, 7000 + 100 * k + seed);
      const TFitResult r = FitGlowCurve(c.T, c.I, TFitOptions{});
      ASSERT_EQ(r.status, TFitStatus::Fitted) << k << " peaks, seed " << seed << ": " << r.failure;
      rightOfK += r.peaks.size() == k;
    }
    EXPECT_GE(rightOfK, kTries - 2) << k << " peaks";
    right += rightOfK;
  }
  EXPECT_GE(right, 0.95 * kTries * static_cast<double>(all.size()));
}

// On counts, the tails of 0, 1, 2 counts where the fit is well below one lie mostly below the fit:
// a right model must not be said to leave structure there, a missing peak still must.
TEST(PeakSearch, CountingTailsAreNoResidualStructure) {
  const auto structure = [](const TFitResult& r) {
    for (const TNotice& w : r.warnings)
      if (w.code == "residual_structure") return true;
    return false;
  };
  TFitOptions one;
  one.peakCount = 1;
  for (int seed = 1; seed <= 5; ++seed) {
    const test::TMeasuredLike single = MakeMeasuredLike("counts", test::FirstOrderPeaks({{1000, 1.0, 380}}), 280, 470,
                                                        250, TNoiseKind::Counting, 9100 + seed);
    const TFitResult right = FitGlowCurve(single.T, single.I, one);
    ASSERT_EQ(right.status, TFitStatus::Fitted) << right.failure;
    EXPECT_FALSE(structure(right)) << "seed " << seed;
    const test::TMeasuredLike two = MakeMeasuredLike(
        "counts", test::FirstOrderPeaks({{1000, 1.0, 380}, {600, 1.2, 420}}), 280, 470, 250, TNoiseKind::Counting, 9200 + seed);
    const TFitResult missing = FitGlowCurve(two.T, two.I, one);
    ASSERT_EQ(missing.status, TFitStatus::Fitted) << missing.failure;
    EXPECT_TRUE(structure(missing)) << "seed " << seed;
  }
}

// The noise point by point: Gaussian of one size comes back as that size; counting noise grows as
// √count; a curve with every row twice has the noise of the curve once, row by row.
TEST(NoiseModel, FollowsTheScatterPointByPoint) {
  std::vector<double> T(600), flat(600, 5.0);
  test::TNoise noise(3);
  for (std::size_t i = 0; i < T.size(); ++i) {
    T[i] = 300 + 0.3 * static_cast<double>(i);
    flat[i] += 0.01 * noise.Normal();
  }
  EXPECT_NEAR(Median(PointNoise(T, flat)), 0.01, 0.0015);

  const test::TMeasuredLike counts =
      MakeMeasuredLike("counts", test::FirstOrderPeaks({{10000, 1.0, 400}}), 300, 480, 600, TNoiseKind::Counting, 2);
  const std::vector<double> sigma = PointNoise(counts.T, counts.I);
  std::vector<double> top, flank;
  for (std::size_t i = 0; i < counts.T.size(); ++i) {
    const double mean = ModelIntensity(counts.truth, counts.T[i]);
    if (mean > 9000) top.push_back(sigma[i]);
    if (mean > 800 && mean < 1200 && counts.T[i] < 400) flank.push_back(sigma[i]);
  }
  ASSERT_GT(top.size(), 10u);
  ASSERT_GT(flank.size(), 3u);
  EXPECT_NEAR(Median(top), 100, 20);
  EXPECT_NEAR(Median(flank), std::sqrt(1000.0), 8);

  std::vector<double> T2, I2;
  for (std::size_t i = 0; i < counts.T.size(); ++i) {
    T2.insert(T2.end(), 2, counts.T[i]);
    I2.insert(I2.end(), 2, counts.I[i]);
  }
  const std::vector<double> twice = PointNoise(T2, I2);
  for (std::size_t i = 0; i < counts.T.size(); ++i) {
    EXPECT_EQ(twice[2 * i], sigma[i]) << i;
    EXPECT_EQ(twice[2 * i + 1], sigma[i]) << i;
  }
  EXPECT_EQ(WeightedSumOfSquares(std::vector<double>{1, -2}, std::vector<double>{0.5, 2}), 5);
}

// A number of starts given by the user runs every one of them; by default the search stops once
// three agree. The search keeps the best finite optimum where none is usable, and says so.
TEST(PeakSearch, AskedStartsRunAndUnusableOptimaAreSaid) {
  const test::TMeasuredLike c =
      MakeMeasuredLike("one", test::FirstOrderPeaks({{1, 1.0, 400}}), 320, 480, 200, TNoiseKind::ProportionalAndConstant, 4);
  TFitOptions options;
  options.peakCount = 1;
  options.starts = 40;
  const TFitResult early = FitGlowCurve(c.T, c.I, options);
  options.everyStart = true;
  const TFitResult every = FitGlowCurve(c.T, c.I, options);
  ASSERT_EQ(early.status, TFitStatus::Fitted);
  ASSERT_EQ(every.status, TFitStatus::Fitted);
  EXPECT_GT(every.evaluations, 5 * early.evaluations);

  const TParameterMap map{TKinetics::FirstOrder, TBackground::None, 1, 320, 480, 1};
  TFitOptions four;
  four.starts = 4;
  const TSearch none = MultiStart(map, c.T, c.I, {{1, 1.0, 400}}, {0, 0, 1}, four,
                                  [](const TParameterMap&, const TStartOutcome&) { return false; });
  EXPECT_TRUE(none.found);
  EXPECT_FALSE(none.usable);
  const TSearch any = MultiStart(map, c.T, c.I, {{1, 1.0, 400}}, {0, 0, 1}, four,
                                 [](const TParameterMap&, const TStartOutcome&) { return true; });
  EXPECT_TRUE(any.usable);
  EXPECT_GT(none.evaluations, any.evaluations);
  EXPECT_EQ(none.win.cost, any.win.cost);
}

// The progress covers the whole count: it never falls back and reaches its total once, at the end.
TEST(PeakSearch, ProgressOfTheWholeCount) {
  const test::TMeasuredLike c = MeasuredLikeCurves(1)[3];
  std::vector<std::size_t> done;
  std::size_t total = 0;
  TFitOptions options;
  options.progress = [&](std::size_t d, std::size_t t) {
    done.push_back(d);
    total = t;
  };
  const TFitResult r = FitGlowCurve(c.T, c.I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted);
  ASSERT_GE(done.size(), 3u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), total);
  EXPECT_EQ(std::count(done.begin(), done.end(), total), 1);
  EXPECT_LT(done[done.size() / 2], total);
}

}  // namespace
}  // namespace tsc
