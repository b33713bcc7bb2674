// Weights and honest errors: ±1σ covers the truth about 68 % of the time on counting data, with
// Poisson weights and with unit weights (where the sandwich takes over), errors from given σ are
// not scaled, and weights that cannot be used fail the fit with a reason.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/Weights.h"

namespace tsc {
namespace {

// 1 to 4 overlapping first-order peaks, the highest near 1000 counts, at 1 K steps.
TGlowModel CountingModel(std::size_t peaks) {
  const TGlowPeak all[] = {{1000, 1.0, 340}, {600, 1.2, 372}, {800, 1.4, 405}, {500, 1.6, 438}};
  TGlowModel model;
  model.peaks.assign(all, all + peaks);
  return model;
}

std::vector<double> Temperatures() {
  std::vector<double> T;
  for (double t = 300; t <= 480; t += 1) T.push_back(t);
  return T;
}

std::vector<double> Counts(const TGlowModel& model, const std::vector<double>& T, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<double> I;
  for (double t : T) I.push_back(static_cast<double>(std::poisson_distribution<long>(ModelIntensity(model, t))(generator)));
  return I;
}

// Seeded Monte Carlo: 25 counting-noise curves for each of 1 to 4 peaks (the count given), each
// fitted with Poisson weights and with unit weights (errors automatic, which must choose the
// sandwich on counts). Over the 750 estimates of Im, E and Tm per weighting the share within ±1σ
// of the truth is 68.3 % for honest errors; the binomial standard deviation of 750 tries is 1.7 %,
// so 3σ is ±5.1 %, and the estimates of one fit are correlated (fewer independent tries), so the
// band is 68.3 ± 8 %. The textbook errors of unit weights covered 31–63 % on such curves.
TEST(FitErrors, OneSigmaCoversAboutTwoThirdsOnCounts) {
  const std::vector<double> T = Temperatures();
  const TWeights weightings[] = {TWeights::Poisson, TWeights::Unit};
  int within[2] = {}, total[2] = {};
  for (std::size_t peaks = 1; peaks <= 4; ++peaks) {
    const TGlowModel model = CountingModel(peaks);
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
      const std::vector<double> I = Counts(model, T, 1000 * peaks + seed);
      for (int w = 0; w < 2; ++w) {
        TFitOptions options;
        // Near each peak's temperature: the count given, and starts that reach the right optimum.
        for (std::size_t k = 0; k < peaks; ++k) options.peakAt.push_back(model.peaks[k].Tm + 3);
        options.starts = 4;
        options.weights = weightings[w];
        const TFitResult r = FitGlowCurve(T, I, options);
        ASSERT_EQ(r.status, TFitStatus::Fitted) << peaks << " peaks, seed " << seed << ": " << r.failure;
        ASSERT_TRUE(r.errorsDetermined);
        EXPECT_EQ(r.errorsFrom, w == 0 ? TErrorEstimate::Classic : TErrorEstimate::Sandwich);
        EXPECT_EQ(r.errorsScaled, false);
        for (std::size_t k = 0; k < peaks; ++k) {
          const TGlowPeak& truth = model.peaks[k];
          const TFittedPeak& p = r.peaks[k];
          for (const auto& [e, value] : {std::pair{p.Im, truth.Im}, {p.E, truth.E}, {p.Tm, truth.Tm}}) {
            within[w] += std::fabs(e.value - value) <= e.error;
            ++total[w];
          }
        }
      }
    }
  }
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(std::string(WeightsName(weightings[w])));
    EXPECT_EQ(total[w], 750);
    EXPECT_NEAR(static_cast<double>(within[w]) / total[w], 0.683, 0.08) << within[w] << " of " << total[w];
  }
}

// The per-point σ every part of the fit takes: √max(I, 1) for counts, the given σ, none for unit
// weights; standard deviations that cannot weigh fail the fit with the reason.
TEST(FitErrors, PointSigmaAndUnusableStandardDeviations) {
  EXPECT_EQ(PointSigma(TWeights::Poisson, 400, 0), 20);
  EXPECT_EQ(PointSigma(TWeights::Poisson, 0.25, 0), 1);
  EXPECT_EQ(PointSigma(TWeights::Poisson, -3, 0), 1);
  EXPECT_EQ(PointSigma(TWeights::Sigma, 400, 0.5), 0.5);
  EXPECT_TRUE(std::isnan(PointSigma(TWeights::Unit, 400, 0.5)));
  EXPECT_TRUE(InverseSigmas(TWeights::Unit, std::vector<double>{1, 2}, {}).empty());

  const std::vector<double> T = Temperatures();
  const std::vector<double> I = Counts(CountingModel(1), T, 7);
  const struct {
    const char* name;
    std::vector<double> sigma;
  } cases[] = {
      {"one short", std::vector<double>(T.size() - 1, 1.0)},
      {"a zero", [&] { std::vector<double> s(T.size(), 1.0); s[5] = 0; return s; }()},
      {"not finite", [&] { std::vector<double> s(T.size(), 1.0); s[9] = NAN; return s; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFitOptions options;
    options.weights = TWeights::Sigma;
    options.sigma = c.sigma;
    const TFitResult r = FitGlowCurve(T, I, options);
    EXPECT_EQ(r.status, TFitStatus::Failed);
    EXPECT_NE(r.failure.find("standard deviation"), std::string::npos) << r.failure;
  }
}

}  // namespace
}  // namespace tsc
