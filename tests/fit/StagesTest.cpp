// The fit's stages on their own: the goodness-of-fit figures, the automatic start, the search, the
// peak count's residual peak and the warnings.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit/FitWarnings.h"
#include "fit/GoodnessOfFit.h"
#include "fit/MultiStart.h"
#include "fit/PeakCount.h"
#include "fit/StartValues.h"

namespace tsc {
namespace {

bool HasWarning(const std::vector<std::string>& warnings, const std::string& part) {
  for (const std::string& w : warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

std::vector<double> Grid(double from, double to, double step) {
  std::vector<double> T;
  for (double t = from; t <= to + 1e-9; t += step) T.push_back(t);
  return T;
}

std::vector<double> CurveOf(const TGlowModel& model, const std::vector<double>& T) {
  std::vector<double> I;
  for (double t : T) I.push_back(ModelIntensity(model, t));
  return I;
}

TEST(GoodnessOfFit, InformationCriteriaAndFigureOfMerit) {
  // ln(ssr/n) = 0: AIC = 2k, BIC = k ln n.
  EXPECT_DOUBLE_EQ(Aic(100, 100, 3), 6);
  EXPECT_DOUBLE_EQ(Bic(100, 100, 3), 3 * std::log(100.0));
  EXPECT_DOUBLE_EQ(Aic(10, 10 * std::exp(-1.0), 2), -10 + 4);
  const std::vector<double> fitted = {1, 2, 3}, residual = {0.1, -0.2, 0.3};
  EXPECT_NEAR(FigureOfMerit(fitted, residual), 10, 1e-12);
  EXPECT_TRUE(std::isinf(FigureOfMerit(std::vector<double>{0, 0}, std::vector<double>{1, 1})));
}

// Squared residuals equal to the fit (counts) against squares symmetric about the middle of the
// fit (no trend): with f = 1..20, Σ (f - f̄)² = 665 and σ̂² = f̄ = 10.5, so the statistic is
// 665 / (2 · 10.5²) and p = erfc(√(statistic/2)); symmetric squares give 0 and p = 1; nine points
// are too few.
TEST(GoodnessOfFit, SpreadTestFindsNoiseThatGrowsWithTheCurve) {
  std::vector<double> f, counting, symmetric;
  for (int i = 1; i <= 20; ++i) {
    f.push_back(i);
    counting.push_back((i % 2 ? 1 : -1) * std::sqrt(static_cast<double>(i)));
    symmetric.push_back((i % 2 ? 1 : -1) * std::fabs(i - 10.5));
  }
  const TSpreadTest grows = ResidualSpreadTest(f, counting);
  ASSERT_TRUE(grows.usable);
  const double statistic = 665 / (2 * 10.5 * 10.5);
  EXPECT_NEAR(grows.statistic, statistic, 1e-12);
  EXPECT_NEAR(grows.p, std::erfc(std::sqrt(statistic / 2)), 1e-12);
  const TSpreadTest flat = ResidualSpreadTest(f, symmetric);
  ASSERT_TRUE(flat.usable);
  EXPECT_NEAR(flat.statistic, 0, 1e-12);
  EXPECT_NEAR(flat.p, 1, 1e-12);
  EXPECT_FALSE(ResidualSpreadTest(std::span(f).first(9), std::span(counting).first(9)).usable);
}

// Signs in ascending T whatever the order given: alternating signs make 20 runs of an expected 11,
// two blocks make 2; z = (runs - 11)/√(90/19). Zeros are left out; ten signs are too few.
TEST(GoodnessOfFit, RunsTestOnTheSignsInTemperatureOrder) {
  std::vector<double> T, alternating, blocks;
  for (int i = 20; i >= 1; --i) {
    T.push_back(i);
    alternating.push_back(i % 2 ? 1 : -1);
    blocks.push_back(i > 10 ? 1 : -1);
  }
  const TRunsTest a = RunsOfResiduals(T, alternating);
  ASSERT_TRUE(a.usable);
  EXPECT_EQ(a.runs, 20);
  EXPECT_EQ(a.expected, 11);
  EXPECT_NEAR(a.z, 9 / std::sqrt(90.0 / 19), 1e-12);
  const TRunsTest b = RunsOfResiduals(T, blocks);
  EXPECT_EQ(b.runs, 2);
  EXPECT_NEAR(b.z, -9 / std::sqrt(90.0 / 19), 1e-12);
  std::vector<double> withZeros = blocks;
  withZeros[3] = withZeros[15] = 0;
  EXPECT_EQ(RunsOfResiduals(T, withZeros).plus + RunsOfResiduals(T, withZeros).minus, 18);
  EXPECT_FALSE(RunsOfResiduals(std::vector<double>(T.begin(), T.begin() + 10),
                               std::vector<double>(blocks.begin(), blocks.begin() + 10))
                   .usable);
}

// One peak: one start near it (a start only has to lead the search into the right basin: Tm within
// a few kelvin, E within a factor of 2); the temperatures asked for set the number of starts.
TEST(StartValues, OnePeakAndAskedPositions) {
  const std::vector<double> T = Grid(300, 450, 0.5);
  TGlowModel model;
  model.peaks = {{1, 1.0, 380}};
  const std::vector<double> I = CurveOf(model, T);
  TFitOptions options;
  const std::vector<TGlowPeak> found = FindStartingPeaks(T, I, options);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].Tm, 380, 5);
  EXPECT_GT(found[0].E, 0.5);
  EXPECT_LT(found[0].E, 2.0);
  EXPECT_NEAR(found[0].Im, 1.0, 0.05);
  options.peakAt = {340, 380, 420};
  const std::vector<TGlowPeak> asked = FindStartingPeaks(T, I, options);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NEAR(asked[0].Tm, 340, 0.5);
  EXPECT_NEAR(asked[2].Tm, 420, 0.5);
  EXPECT_TRUE(FindStartingPeaks(T, std::vector<double>(T.size(), 0.0), TFitOptions{}).empty());
}

// From a start 8 K and 15 % off, the search lands on the curve's peak and counts its evaluations.
TEST(MultiStart, FindsThePeakAndCountsEvaluations) {
  const std::vector<double> T = Grid(300, 450, 1);
  TGlowModel model;
  model.peaks = {{2, 0.9, 370}};
  const std::vector<double> I = CurveOf(model, T);
  const TParameterMap map{TKinetics::FirstOrder, TBackground::None, 1, 300, 450, 2};
  TFitOptions options;
  options.starts = 4;
  options.threads = 1;
  const TSearch search = MultiStart(map, T, I, {{1.5, 1.04, 378}}, {0, 0, 1}, options);
  ASSERT_TRUE(search.found);
  const TNaturalParameters n = Decode(map, search.win.z);
  EXPECT_NEAR(n.model.peaks[0].Tm, 370, 1e-6);
  EXPECT_NEAR(n.model.peaks[0].E, 0.9, 1e-8);
  EXPECT_NEAR(n.model.peaks[0].Im, 2, 1e-8);
  EXPECT_GT(search.jacobianEvaluations, 0u);
  EXPECT_GT(search.evaluations, search.jacobianEvaluations);
  EXPECT_GE(search.evaluations, search.win.evaluations + 4);
}

// A curve of two peaks fitted with the first alone: the residual peak lies at the second, of its
// height and about its E; a curve the fit matches has none.
TEST(PeakCount, ResidualPeakWhereTheFitMissesOne) {
  const std::vector<double> T = Grid(300, 450, 0.5);
  TGlowModel two;
  two.peaks = {{1, 0.9, 350}, {0.5, 1.2, 410}};
  const std::vector<double> I = CurveOf(two, T);
  const TParameterMap map{TKinetics::FirstOrder, TBackground::None, 1, 300, 450, 1};
  const TNaturalParameters fitted = Decode(map, Encode(map, {{1, 0.9, 350}}, {0, 0, 1}));
  const std::vector<double> sigma(T.size(), 0.01);
  const std::optional<TGlowPeak> extra = ResidualPeak(map, fitted, T, I, sigma);
  ASSERT_TRUE(extra);
  EXPECT_NEAR(extra->Tm, 410, 2);
  EXPECT_NEAR(extra->Im, 0.5, 0.1);
  EXPECT_NEAR(extra->E, 1.2, 0.3);  // from the residual's width
  TGlowModel one;
  one.peaks = {{1, 0.9, 350}};
  EXPECT_FALSE(ResidualPeak(map, fitted, T, CurveOf(one, T), sigma));
}

TEST(FitWarnings, EachConditionSaysSo) {
  TFitResult r;
  r.model.kinetics = TKinetics::GeneralOrder;
  r.model.peaks = {{1, 1.0, 350, 2}, {1, 1.0, 351, 1.5}};
  r.converged = false;
  r.errorsDetermined = true;
  r.fom = 1;
  TFittedPeak p;
  p.Im = {1, 0.1};
  p.E = {1, 2};  // an error above its value
  p.Tm = {300, 0.1};
  p.b = TEstimate{2, 0.01};
  r.peaks = {p, p};
  r.peaks[1].Tm = {351, 0.1};
  r.peaks[1].E = {1, 0.01};
  r.peaks[1].b = TEstimate{1.5, 0.01};
  r.correlation.assign(8, std::vector<double>(8, 0));
  r.correlation[1][6] = r.correlation[6][1] = 0.995;
  std::vector<double> T;
  for (int i = 0; i < 30; ++i) {
    T.push_back(300 + i);
    r.residual.push_back(i < 15 ? 1 : -1);
  }
  const std::vector<std::string> w = FitWarnings(r, T, 300, 400, "");
  EXPECT_TRUE(HasWarning(w, "did not converge"));
  EXPECT_TRUE(HasWarning(w, "peak 1 is at the edge of the data (300 K)"));
  EXPECT_TRUE(HasWarning(w, "The order b of peak 1 is at its bound (2)"));
  EXPECT_TRUE(HasWarning(w, "The data hardly determine peak 1"));
  EXPECT_FALSE(HasWarning(w, "The data hardly determine peak 2"));
  EXPECT_TRUE(HasWarning(w, "peak 1 and peak 2 have merged"));
  EXPECT_TRUE(HasWarning(w, "E of peak 1 and Tm of peak 2 are strongly correlated (0.995)"));
  EXPECT_TRUE(HasWarning(w, "The residuals show structure (2 runs"));
  EXPECT_FALSE(HasWarning(w, "standard errors ("));

  r.errorsDetermined = false;
  r.correlation.clear();
  const std::vector<std::string> undetermined = FitWarnings(r, T, 300, 400, "a parameter has no effect on the curve");
  EXPECT_TRUE(HasWarning(undetermined, "The data do not determine the standard errors (a parameter has no effect"));
  EXPECT_FALSE(HasWarning(undetermined, "strongly correlated"));
}

}  // namespace
}  // namespace tsc
