#include "fit/GlowFit.h"

#include <atomic>
#include <iterator>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "FitData.h"
#include "calc/PeakAnalysis.h"
#include "calc/CurveWriters.h"
#include "calc/TscCalculator.h"
#include "fit/FitReport.h"

namespace tsc {
namespace {

using test::Expected;
using test::ReferenceCurve;
using test::WithNoise;

struct TCase {
  const char* name;
  TKinetics kinetics;
  TBackground background;
};

// Noise-free curves from the reference script, fitted from automatic starts alone: every E within
// 0.1 %, every Tm within 0.1 K, FOM below 0.05 %.
TEST(GlowFit, NoiseFreeReferenceCurvesComeBack) {
  const TCase cases[] = {
      {"one_peak", TKinetics::FirstOrder, TBackground::None},
      {"four_peaks", TKinetics::FirstOrder, TBackground::None},
      {"four_peaks_background", TKinetics::FirstOrder, TBackground::Linear},
      {"general_order", TKinetics::GeneralOrder, TBackground::None},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TMeasuredCurve curve = ReferenceCurve(c.name);
    const nlohmann::json& want = Expected()[c.name];
    TFitOptions options;
    options.kinetics = c.kinetics;
    options.background = c.background;
    const TFitResult r = FitGlowCurve(curve.T, curve.I, options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    ASSERT_EQ(r.peaks.size(), want["peaks"].size());
    for (std::size_t k = 0; k < r.peaks.size(); ++k) {
      const nlohmann::json& p = want["peaks"][k];
      EXPECT_NEAR(r.peaks[k].E.value, p["E"].get<double>(), 1e-3 * p["E"].get<double>()) << "peak " << k + 1;
      EXPECT_NEAR(r.peaks[k].Tm.value, p["Tm"].get<double>(), 0.1) << "peak " << k + 1;
      EXPECT_NEAR(r.peaks[k].Im.value, p["Im"].get<double>(), 1e-3 * p["Im"].get<double>()) << "peak " << k + 1;
      if (p.contains("b")) {
        EXPECT_NEAR(r.peaks[k].b->value, p["b"].get<double>(), 1e-3) << "peak " << k + 1;
      } else {
        EXPECT_NEAR(r.peaks[k].s.value / p["s"].get<double>(), 1, 0.02) << "peak " << k + 1;
        EXPECT_NEAR(r.peaks[k].area.value / p["area"].get<double>(), 1, 1e-3) << "peak " << k + 1;
      }
    }
    if (c.background == TBackground::Linear) {
      EXPECT_NEAR(r.background[0].value, want["background"][0].get<double>(), 1e-5);
      EXPECT_NEAR(r.background[1].value, want["background"][1].get<double>(), 1e-7);
    }
    EXPECT_LT(r.fom, 0.05);
    EXPECT_TRUE(r.converged);
  }
}

// Curves simulated from known parameters, for every kinetics and background, given with T
// descending: the fit brings back every parameter, and its fitted curve and residual are the
// model's at every point in the caller's order.
TEST(GlowFit, SimulatedCurvesFitBackForEveryKineticsAndBackground) {
  const TKinetics kinetics[] = {TKinetics::FirstOrder, TKinetics::FirstOrderApprox, TKinetics::GeneralOrder};
  const TBackground backgrounds[] = {TBackground::None, TBackground::Linear, TBackground::Exponential};
  for (const TKinetics k : kinetics) {
    for (const TBackground b : backgrounds) {
      SCOPED_TRACE(std::string(KineticsName(k)) + " kinetics, " + std::string(BackgroundName(b)) + " background");
      TGlowModel truth;
      truth.kinetics = k;
      truth.background = b;
      truth.peaks = {{1.0, 1.0, 370, 1.3}, {0.6, 1.25, 410, 1.7}};
      if (b == TBackground::Linear) truth.backgroundParameters = {0.02, 1e-4, 1};
      // A + B exp(T/C): 0.01 at the low end, rising by 0.1 towards 460 K.
      if (b == TBackground::Exponential) truth.backgroundParameters = {0.01, 0.1 * std::exp(-460.0 / 40), 40};
      std::vector<double> T, I;
      for (double t = 460; t >= 300; t -= 0.5) {
        T.push_back(t);
        I.push_back(ModelIntensity(truth, t));
      }
      TFitOptions options;
      options.kinetics = k;
      options.background = b;
      options.peakCount = 2;
      const TFitResult r = FitGlowCurve(T, I, options);
      ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
      ASSERT_EQ(r.peaks.size(), 2u);
      EXPECT_TRUE(r.converged);
      EXPECT_TRUE(r.errorsDetermined);
      for (std::size_t p = 0; p < 2; ++p) {
        const TGlowPeak& want = truth.peaks[p];
        EXPECT_NEAR(r.peaks[p].E.value, want.E, 1e-4 * want.E) << "peak " << p + 1;
        EXPECT_NEAR(r.peaks[p].Tm.value, want.Tm, 0.01) << "peak " << p + 1;
        EXPECT_NEAR(r.peaks[p].Im.value, want.Im, 1e-4 * want.Im) << "peak " << p + 1;
        if (k == TKinetics::GeneralOrder) {
          ASSERT_TRUE(r.peaks[p].b);
          EXPECT_NEAR(r.peaks[p].b->value, want.b, 1e-4) << "peak " << p + 1;
        }
      }
      ASSERT_EQ(r.background.size(), BackgroundParameterCount(b));
      for (std::size_t i = 0; i < r.background.size(); ++i)
        EXPECT_NEAR(r.background[i].value, truth.backgroundParameters[i],
                    1e-4 * std::fabs(truth.backgroundParameters[i]) + 1e-7)
            << "background " << i;
      EXPECT_LT(r.fom, 0.01);
      ASSERT_EQ(r.fitted.size(), T.size());
      ASSERT_EQ(r.residual.size(), T.size());
      for (std::size_t i = 0; i < T.size(); ++i) {
        EXPECT_NEAR(r.fitted[i], ModelIntensity(r.model, T[i]), 1e-12) << T[i];
        EXPECT_EQ(r.residual[i], I[i] - r.fitted[i]) << T[i];
      }
      double ssr = 0;
      for (double v : r.residual) ssr += v * v;
      EXPECT_DOUBLE_EQ(r.sumOfSquares, ssr);
      const double n = static_cast<double>(T.size()), params = static_cast<double>(r.parameters);
      EXPECT_DOUBLE_EQ(r.aic, n * std::log(ssr / n) + 2 * params);
      EXPECT_DOUBLE_EQ(r.bic, n * std::log(ssr / n) + params * std::log(n));
      EXPECT_EQ(r.startValues.size(), r.parameters);
      EXPECT_GT(r.evaluations, r.jacobianEvaluations);
    }
  }
}

// With an exponential background the correlation is that of the reported parameters, A + B exp(T/C):
// it equals the correlation of (JᵀJ)⁻¹ with J by central differences of the model in the reported
// Im, E, Tm per peak and A, B, C (the form of ln Im for Im changes no correlation).
TEST(GlowFit, ExponentialBackgroundCorrelationIsOfTheReportedB) {
  TGlowModel truth;
  truth.kinetics = TKinetics::FirstOrder;
  truth.background = TBackground::Exponential;
  truth.peaks = {{1.0, 1.0, 370}, {0.6, 1.25, 410}};
  truth.backgroundParameters = {0.01, 0.1 * std::exp(-460.0 / 40), 40};
  std::vector<double> T, I;
  for (double t = 300; t <= 460; t += 0.5) {
    T.push_back(t);
    I.push_back(ModelIntensity(truth, t));
  }
  TFitOptions options;
  options.background = TBackground::Exponential;
  options.peakCount = 2;
  const TFitResult r = FitGlowCurve(T, WithNoise(I, 0.002, 11), options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  ASSERT_TRUE(r.errorsDetermined);
  std::vector<double> x;
  for (const TGlowPeak& p : r.model.peaks) x.insert(x.end(), {p.Im, p.E, p.Tm});
  x.insert(x.end(), r.model.backgroundParameters.begin(), r.model.backgroundParameters.end());
  const auto model = [&](const std::vector<double>& v, double t) {
    TGlowModel m = r.model;
    for (std::size_t k = 0; k < m.peaks.size(); ++k) m.peaks[k] = {v[3 * k], v[3 * k + 1], v[3 * k + 2]};
    m.backgroundParameters = {v[6], v[7], v[8]};
    return ModelIntensity(m, t);
  };
  Eigen::MatrixXd J(static_cast<Eigen::Index>(T.size()), 9);
  for (Eigen::Index j = 0; j < 9; ++j) {
    std::vector<double> up = x, down = x;
    const double h = 1e-6 * std::fabs(x[static_cast<std::size_t>(j)]);
    up[static_cast<std::size_t>(j)] += h;
    down[static_cast<std::size_t>(j)] -= h;
    for (std::size_t i = 0; i < T.size(); ++i)
      J(static_cast<Eigen::Index>(i), j) = (model(up, T[i]) - model(down, T[i])) / (2 * h);
  }
  const Eigen::MatrixXd cov = (J.transpose() * J).inverse();
  ASSERT_EQ(r.correlation.size(), 9u);
  for (Eigen::Index a = 0; a < 9; ++a)
    for (Eigen::Index b = 0; b < 9; ++b)
      EXPECT_NEAR(r.correlation[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)],
                  cov(a, b) / std::sqrt(cov(a, a) * cov(b, b)), 1e-4)
          << a << ", " << b;
}

// A curve measured at two temperatures only cannot determine a peak's three parameters: the fit
// keeps its values, and every error is undetermined, in the result, the report and its JSON.
TEST(GlowFit, UndeterminedErrorsKeepTheValues) {
  std::vector<double> T, I;
  for (int i = 0; i < 10; ++i) {
    T.insert(T.end(), {360, 380});
    I.insert(I.end(), {0.5, 1.0});
  }
  TFitOptions options;
  options.peakCount = 1;
  const TFitResult r = FitGlowCurve(T, I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  EXPECT_FALSE(r.errorsDetermined);
  ASSERT_EQ(r.peaks.size(), 1u);
  for (const TEstimate& e : {r.peaks[0].Im, r.peaks[0].E, r.peaks[0].Tm, r.peaks[0].s, r.peaks[0].area, r.peaks[0].n0}) {
    EXPECT_TRUE(std::isfinite(e.value));
    EXPECT_FALSE(e.errorDetermined);
    EXPECT_TRUE(std::isnan(e.error));
  }
  EXPECT_TRUE(r.correlation.empty());
  bool said = false;
  for (const TNotice& w : r.warnings) said = said || w.code == "errors_undetermined";
  EXPECT_TRUE(said);
  for (std::size_t i = 0; i < T.size(); ++i) EXPECT_NEAR(r.fitted[i], I[i], 1e-6) << i;
  const std::string text = FitReportText(r);
  EXPECT_NE(text.find("E (eV): " + ExactNumberText(r.peaks[0].E.value) + " ± undetermined\n"), std::string::npos) << text;
  const nlohmann::json json = nlohmann::json::parse(FitReportJson(r));
  EXPECT_FALSE(json["errors_determined"].get<bool>());
  EXPECT_TRUE(json["peaks"][0]["E"]["error"].is_null());
  EXPECT_TRUE(json["correlation"].is_null());
  // The peak itself is marked, and the warning carries its code.
  EXPECT_NE(json["peaks"][0]["marks"].dump().find(R"({"code":"undetermined",)"), std::string::npos) << json.dump();
  EXPECT_NE(json["warnings"].dump().find(R"({"code":"errors_undetermined",)"), std::string::npos) << json.dump();
  EXPECT_NE(text.find("  mark undetermined: "), std::string::npos) << text;
}

// A curve of this program's own calculation (trapezoid sums from To, the window's k, Nut/Beta as
// entered with Beta in K/min): the fit, with CODATA's k, gives back the same E/k, so E × k_CODATA /
// k_window; s per second is Nut/60; Tm comes back, and the trap population of the bare exponential
// is 1/s.
TEST(GlowFit, CurveOfTheCalculationComesBack) {
  TTscParameters p;  // Et 0.8 eV, Nut 1e8 Hz, β 2 as the window starts; the range to take the peak in
  p.Tend = 560;
  p.Interval = 0.5;
  std::vector<double> T, I;
  TTscCalculator calculator;
  calculator.OnPoint = [&](const TCurvePoint& point) {
    T.push_back(point.T);
    I.push_back(point.I);
  };
  calculator.Calculate(p);
  TFitOptions options;
  options.beta = p.Beta;
  const TFitResult r = FitGlowCurve(T, I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  ASSERT_EQ(r.peaks.size(), 1u);
  EXPECT_NEAR(r.peaks[0].E.value, p.Et * (1.380649e-23 / 1.602176634e-19) / (1.381e-23 / 1.602e-19), 1e-4 * p.Et);
  EXPECT_NEAR(r.peaks[0].Tm.value, *AnalyticPeakTemperature(p), 0.1);
  EXPECT_NEAR(r.peaks[0].s.value / (p.Nut / 60), 1, 0.02);
  EXPECT_NEAR(r.peaks[0].n0.value * r.peaks[0].s.value, 1, 0.01);
  EXPECT_LT(r.fom, 0.05);
}

// 1 % Gaussian noise (of the maximum) over many seeds: each fitted and derived figure (Im, E, Tm,
// and s, area, n0 from the delta method) within two reported standard errors of the truth about as
// often as a normal error allows, and its spread over the seeds equal to the reported error within
// 20 %.
TEST(GlowFit, NoisyOnePeakErrorsAreRight) {
  const TMeasuredCurve curve = ReferenceCurve("one_peak");
  const nlohmann::json& want = Expected()["one_peak"];
  const nlohmann::json& peak = want["peaks"][0];
  const double sigma = 0.01 * want["maximum"].get<double>();
  TFitOptions options;
  options.starts = 4;
  const struct {
    const char* name;
    double truth;
    TEstimate TFittedPeak::*estimate;
  } figures[] = {
      {"Im", peak["Im"].get<double>(), &TFittedPeak::Im},
      {"E", peak["E"].get<double>(), &TFittedPeak::E},
      {"Tm", peak["Tm"].get<double>(), &TFittedPeak::Tm},
      {"s", peak["s"].get<double>(), &TFittedPeak::s},
      {"area", peak["area"].get<double>(), &TFittedPeak::area},
      {"n0", peak["n0"].get<double>(), &TFittedPeak::n0},
  };
  constexpr std::size_t kFigures = std::size(figures);
  constexpr int kSeeds = 300;
  int within[kFigures] = {};
  double sum[kFigures] = {}, sumSquares[kFigures] = {}, reported[kFigures] = {};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    const TFitResult r = FitGlowCurve(curve.T, WithNoise(curve.I, sigma, seed), options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << "seed " << seed << ": " << r.failure;
    ASSERT_EQ(r.peaks.size(), 1u) << "seed " << seed;
    ASSERT_TRUE(r.errorsDetermined) << "seed " << seed;
    for (std::size_t f = 0; f < kFigures; ++f) {
      // Relative to the truth, so that the sums keep their precision for figures near 1e-12.
      const TEstimate e = r.peaks[0].*figures[f].estimate;
      const double value = e.value / figures[f].truth, error = e.error / figures[f].truth;
      within[f] += std::fabs(value - 1) < 2 * error;
      sum[f] += value;
      sumSquares[f] += value * value;
      reported[f] += error;
    }
  }
  for (std::size_t f = 0; f < kFigures; ++f) {
    SCOPED_TRACE(figures[f].name);
    const double mean = sum[f] / kSeeds;
    const double spread = std::sqrt((sumSquares[f] - kSeeds * mean * mean) / (kSeeds - 1));
    const double error = reported[f] / kSeeds;
    EXPECT_GE(within[f], 0.9 * kSeeds);  // 95.4 % expected
    EXPECT_NEAR(spread / error, 1, 0.2) << "spread " << spread << ", reported " << error << " (of the truth)";
    EXPECT_NEAR(mean, 1, 3 * spread / std::sqrt(kSeeds) + 1e-4);
  }
}

// The four-peak curve with 1 % noise and its linear background, over 100 seeds: every fit finds
// the same optimum (four peaks, each E near the truth by its reported error, residuals at the noise).
TEST(GlowFit, NoisyFourPeaksReachTheSameOptimum) {
  const TMeasuredCurve curve = ReferenceCurve("four_peaks_background");
  const nlohmann::json& want = Expected()["four_peaks_background"];
  const double sigma = 0.01 * want["maximum"].get<double>();
  TFitOptions options;
  options.background = TBackground::Linear;
  constexpr int kSeeds = 100;
  int within = 0, estimates = 0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    const TFitResult r = FitGlowCurve(curve.T, WithNoise(curve.I, sigma, 1000 + seed), options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << "seed " << seed << ": " << r.failure;
    ASSERT_EQ(r.peaks.size(), 4u) << "seed " << seed;
    EXPECT_NEAR(r.reducedChiSquare / (sigma * sigma), 1, 0.3) << "seed " << seed;
    for (std::size_t k = 0; k < 4; ++k) {
      const double trueE = want["peaks"][k]["E"].get<double>();
      const TEstimate E = r.peaks[k].E;
      EXPECT_LT(std::fabs(E.value - trueE), 5 * E.error) << "seed " << seed << ", peak " << k + 1;
      EXPECT_NEAR(r.peaks[k].Tm.value, want["peaks"][k]["Tm"].get<double>(), 1.0) << "seed " << seed;
      within += std::fabs(E.value - trueE) < 2 * E.error;
      ++estimates;
    }
  }
  EXPECT_GE(within, 0.9 * estimates);
}

// The number of peaks found without being asked: exact on one and four peaks with 1 % noise, and
// on the nine crowded general-order peaks, most of them only shoulders, noise-free with every
// parameter back.
TEST(GlowFit, AutomaticPeakCount) {
  const struct {
    const char* name;
    const char* curve;
    TKinetics kinetics;
    double noise;  // of the maximum
    int seeds;
  } cases[] = {
      {"one peak, 1 % noise", "one_peak", TKinetics::FirstOrder, 0.01, 20},
      {"four peaks, 1 % noise", "four_peaks", TKinetics::FirstOrder, 0.01, 20},
      {"nine crowded peaks", "nine_peaks", TKinetics::GeneralOrder, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TMeasuredCurve curve = ReferenceCurve(c.curve);
    const nlohmann::json& want = Expected()[c.curve];
    TFitOptions options;
    options.kinetics = c.kinetics;
    for (int seed = 1; seed <= c.seeds; ++seed) {
      const std::vector<double> I =
          c.noise > 0 ? WithNoise(curve.I, c.noise * want["maximum"].get<double>(), 5000 + seed) : curve.I;
      const TFitResult r = FitGlowCurve(curve.T, I, options);
      ASSERT_EQ(r.status, TFitStatus::Fitted) << "seed " << seed << ": " << r.failure;
      ASSERT_EQ(r.peaks.size(), want["peaks"].size()) << "seed " << seed;
      for (std::size_t k = 0; k < r.peaks.size(); ++k) {
        const nlohmann::json& p = want["peaks"][k];
        const double E = p["E"].get<double>(), Tm = p["Tm"].get<double>();
        if (c.noise == 0) {
          EXPECT_NEAR(r.peaks[k].E.value, E, 1e-3 * E) << "peak " << k + 1;
          EXPECT_NEAR(r.peaks[k].Tm.value, Tm, 0.1) << "peak " << k + 1;
          if (r.peaks[k].b) {
            EXPECT_NEAR(r.peaks[k].b->value, p["b"].get<double>(), 1e-3) << "peak " << k + 1;
          }
        } else {
          EXPECT_LT(std::fabs(r.peaks[k].Tm.value - Tm), 5 * r.peaks[k].Tm.error) << "seed " << seed << ", peak " << k + 1;
        }
      }
    }
  }
}

// A curve of few points is even only between straight lines; their kinks are no peaks. Every
// 25th point of the one-peak reference, ten points over the peak, fits one peak.
TEST(GlowFit, SparseCurveHasOnePeak) {
  const TMeasuredCurve curve = ReferenceCurve("one_peak");
  const nlohmann::json& want = Expected()["one_peak"]["peaks"][0];
  std::vector<double> T, I;
  for (std::size_t i = 10; i < curve.T.size() && T.size() < 10; i += 25) {
    T.push_back(curve.T[i]);
    I.push_back(curve.I[i]);
  }
  ASSERT_EQ(T.size(), 10u);
  const TFitResult r = FitGlowCurve(T, I, TFitOptions{});
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  ASSERT_EQ(r.peaks.size(), 1u);
  EXPECT_NEAR(r.peaks[0].E.value, want["E"].get<double>(), 1e-3 * want["E"].get<double>());
  EXPECT_NEAR(r.peaks[0].Tm.value, want["Tm"].get<double>(), 0.1);
}

TEST(GlowFit, ResultDoesNotDependOnTheNumberOfThreads) {
  const TMeasuredCurve curve = ReferenceCurve("four_peaks");
  const double sigma = 0.01 * Expected()["four_peaks"]["maximum"].get<double>();
  const std::vector<double> noisy = WithNoise(curve.I, sigma, 7);
  TFitOptions options;
  options.threads = 1;
  const TFitResult one = FitGlowCurve(curve.T, noisy, options);
  for (unsigned threads : {2u, 3u, 5u}) {
    options.threads = threads;
    const TFitResult many = FitGlowCurve(curve.T, noisy, options);
    ASSERT_EQ(many.status, TFitStatus::Fitted);
    EXPECT_EQ(many.bestStart, one.bestStart) << threads;
    for (std::size_t k = 0; k < one.peaks.size(); ++k) {
      EXPECT_EQ(many.peaks[k].E.value, one.peaks[k].E.value) << threads;
      EXPECT_EQ(many.peaks[k].E.error, one.peaks[k].E.error) << threads;
    }
  }
}

TEST(GlowFit, AskedPeaksAndTemperatures) {
  const TMeasuredCurve curve = ReferenceCurve("four_peaks");
  const nlohmann::json& want = Expected()["four_peaks"];
  TFitOptions options;
  options.peakAt = {318, 352, 383, 421};
  TFitResult r = FitGlowCurve(curve.T, curve.I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  ASSERT_EQ(r.peaks.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.peaks[k].E.value, want["peaks"][k]["E"].get<double>(), 1e-3);
  options.peakAt.clear();
  options.peakCount = 4;
  r = FitGlowCurve(curve.T, curve.I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  EXPECT_EQ(r.peaks.size(), 4u);
}

// What cannot be fitted says why and carries no figures.
TEST(GlowFit, FailuresCarryNoNumbers) {
  const TMeasuredCurve curve = ReferenceCurve("one_peak");
  struct TBad {
    const char* name;
    std::vector<double> T, I;
    std::size_t peaks;
    const char* reason;
    const char* code;
  };
  const TBad cases[] = {
      {"flat", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::vector<double>(10, 0.0), 0, "zero everywhere", "bad_input"},
      {"too few points", {300, 310, 320, 330, 340}, {0, 1, 3, 1, 0}, 2, "cannot determine", "too_few_points"},
      {"not finite", {300, 301, 302}, {1, NAN, 1}, 0, "not a finite number", "bad_input"},
      {"one temperature", {300, 300, 300}, {1, 2, 3}, 0, "two different temperatures", "bad_input"},
      {"lengths", {300, 301}, {1}, 0, "differ in length", "bad_input"},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.name);
    TFitOptions options;
    if (c.peaks) options.peakCount = c.peaks;
    const TFitResult r = FitGlowCurve(c.T, c.I, options);
    EXPECT_EQ(r.status, TFitStatus::Failed);
    EXPECT_NE(r.failure.find(c.reason), std::string::npos) << r.failure;
    EXPECT_EQ(r.failureCode, c.code);
    EXPECT_TRUE(r.peaks.empty());
  }
}

TEST(GlowFit, CancelStopsTheFit) {
  const TMeasuredCurve curve = ReferenceCurve("four_peaks");
  std::atomic<bool> cancel{false};
  std::size_t calls = 0;
  TFitOptions options;
  options.cancel = &cancel;
  options.progress = [&](std::size_t done, std::size_t total) {
    ++calls;
    EXPECT_LE(done, total);
    cancel = true;
  };
  const TFitResult r = FitGlowCurve(curve.T, curve.I, options);
  EXPECT_EQ(r.status, TFitStatus::Cancelled);
  EXPECT_TRUE(r.peaks.empty());
  EXPECT_GE(calls, 1u);
}

}  // namespace
}  // namespace tsc
