// The fit with the kinetics of models/: OTOR, general order exactly, Gaussian and exponential
// densities of trap energy, on the exact curves of reference_models_fit.py (mpmath) with and
// without 1 % noise; the approximations' error on OTOR curves; the derivatives the search uses;
// a vanishing width; the Kitis approximation's distance from the exact curve in the report.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitData.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/GlowModel.h"

namespace tsc {
namespace {

using test::Expected;
using test::ReadText;
using test::ReferenceCurve;
using test::WithNoise;

const nlohmann::json& ModelsExpected() {
  static const nlohmann::json j = nlohmann::json::parse(ReadText(std::string(TSC_FIT_DATA) + "/models_expected.json"));
  return j;
}

double PeakMaximum(const std::vector<double>& I) {
  double m = 0;
  for (double v : I) m = std::max(m, v);
  return m;
}

// Gaussian noise of `relative` times each point's value, seeded.
std::vector<double> WithRelativeNoise(const std::vector<double>& I, double relative, std::uint64_t seed) {
  const std::vector<double> unit = WithNoise(std::vector<double>(I.size(), 0.0), relative, seed);
  std::vector<double> out(I);
  for (std::size_t i = 0; i < I.size(); ++i) out[i] *= 1 + unit[i];
  return out;
}

TFitResult FitOnePeak(const TMeasuredCurve& curve, const std::vector<double>& I, TKinetics kinetics) {
  TFitOptions options;
  options.kinetics = kinetics;
  options.peakCount = 1;
  options.beta = 1;
  options.betaUnit = TRateUnit::KelvinPerSecond;
  return FitGlowCurve(curve.T, I, options);
}

struct TReferenceCase {
  const char* curve;
  TKinetics kinetics;
  const char* shape;  // the fourth parameter's key in models_expected.json
  double shapeNoisy;  // its relative tolerance with 1 % noise
};

const TReferenceCase kCases[] = {
    {"otor_r02", TKinetics::Otor, "R", 0.15},
    {"otor_r09", TKinetics::Otor, "R", 0.05},
    {"otor_r15", TKinetics::Otor, "R", 0.05},
    {"general_exact_b16", TKinetics::GeneralOrderExact, "b", 0.02},
    {"gaussian_w005", TKinetics::GaussianDistribution, "w", 0.05},
    {"exponential_w004", TKinetics::ExponentialDistribution, "w", 0.05},
};

TEST(ModelKinetics, ExactCurvesComeBack) {
  for (const TReferenceCase& c : kCases) {
    SCOPED_TRACE(c.curve);
    const TMeasuredCurve curve = ReferenceCurve(c.curve);
    const nlohmann::json& want = ModelsExpected()[c.curve];
    const TFitResult r = FitOnePeak(curve, curve.I, c.kinetics);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    ASSERT_EQ(r.peaks.size(), 1u);
    ASSERT_TRUE(r.peaks[0].b);
    // OTOR and general order are closed forms; the distributions' fixed rule agrees with adaptive
    // quadrature to about 1e-6 of the peak.
    const bool closed = c.kinetics == TKinetics::Otor || c.kinetics == TKinetics::GeneralOrderExact;
    EXPECT_NEAR(r.peaks[0].E.value, want["E"].get<double>(), (closed ? 1e-9 : 1e-5) * want["E"].get<double>());
    EXPECT_NEAR(r.peaks[0].b->value, want[c.shape].get<double>(), (closed ? 1e-8 : 1e-3) * want[c.shape].get<double>());
    if (want.contains("Tm")) {
      EXPECT_NEAR(r.peaks[0].Tm.value, want["Tm"].get<double>(), 1e-3);
    }
    // s of the fit per second, 1e12 in every curve.
    EXPECT_NEAR(r.peaks[0].s.value, 1e12, (closed ? 1e-6 : 1e-3) * 1e12);
    EXPECT_LT(r.fom, closed ? 1e-8 : 1e-3);
  }
}

TEST(ModelKinetics, NoisyCurvesGiveEAndTheShape) {
  for (const TReferenceCase& c : kCases) {
    SCOPED_TRACE(c.curve);
    const TMeasuredCurve curve = ReferenceCurve(c.curve);
    const nlohmann::json& want = ModelsExpected()[c.curve];
    const std::vector<double> I = WithRelativeNoise(curve.I, 0.01, 33);
    const TFitResult r = FitOnePeak(curve, I, c.kinetics);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    ASSERT_TRUE(r.peaks[0].b);
    ASSERT_TRUE(r.errorsDetermined);
    const double E = want["E"].get<double>(), shape = want[c.shape].get<double>();
    if (c.kinetics == TKinetics::Otor || c.kinetics == TKinetics::GeneralOrderExact) {
      // At 1 % noise of each point the standard error of E is 0.1 to 0.3 % (OTOR every 0.2 K).
      EXPECT_NEAR(r.peaks[0].E.value, E, 0.005 * E);
      EXPECT_NEAR(r.peaks[0].E.value, E, 3 * r.peaks[0].E.error);
      EXPECT_NEAR(r.peaks[0].b->value, shape, c.shapeNoisy * shape);
    } else {
      // A density's centre and width trade against each other: at 1 % noise E is known to a few
      // per cent, and the fit says so; both lie within three of their standard errors.
      EXPECT_NEAR(r.peaks[0].E.value, E, 3 * r.peaks[0].E.error);
      EXPECT_NEAR(r.peaks[0].b->value, shape, 3 * r.peaks[0].b->error);
      EXPECT_LT(r.peaks[0].E.error, 0.05 * E);
      EXPECT_LT(r.peaks[0].b->error, 0.25 * shape);
    }
    EXPECT_TRUE(std::isfinite(r.peaks[0].E.error));
  }
}

// OTOR curves fitted as first order or with Kitis' general order: E is off by more than the 0.5 %
// that OTOR itself keeps (first order by 13 to 39 %, Kitis' general order by about 1 to 8 %).
TEST(ModelKinetics, ApproximationsMissTheEnergyOfOtorCurves) {
  struct {
    const char* curve;
    double firstOrderOff, generalOrderOff;  // at least, relative
  } cases[] = {{"otor_r02", 0.10, 0.05}, {"otor_r09", 0.25, 0.005}, {"otor_r15", 0.30, 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    const TMeasuredCurve curve = ReferenceCurve(c.curve);
    const std::vector<double> I = WithRelativeNoise(curve.I, 0.01, 34);
    const TFitResult first = FitOnePeak(curve, I, TKinetics::FirstOrder);
    const TFitResult general = FitOnePeak(curve, I, TKinetics::GeneralOrder);
    ASSERT_EQ(first.status, TFitStatus::Fitted) << first.failure;
    ASSERT_EQ(general.status, TFitStatus::Fitted) << general.failure;
    EXPECT_GT(std::fabs(first.peaks[0].E.value - 1), c.firstOrderOff);
    EXPECT_GT(std::fabs(general.peaks[0].E.value - 1), c.generalOrderOff);
  }
}

// The derivatives the search uses (AddPeakCurve's columns, in ln Im, E, Tm and the fourth
// parameter) against central differences of the intensity, including R = 1 (where the OTOR root
// changes form), b = 1 and very narrow widths.
TEST(ModelKinetics, DerivativesMatchDifferences) {
  const struct {
    TKinetics kinetics;
    TGlowPeak peak;
  } cases[] = {
      {TKinetics::Otor, {2, 1.1, 390, 0.3}},          {TKinetics::Otor, {2, 1.1, 390, 1.0}},
      {TKinetics::Otor, {2, 0.8, 390, 4}},            {TKinetics::GeneralOrderExact, {2, 1.1, 390, 1.0}},
      {TKinetics::GeneralOrderExact, {2, 1.1, 390, 2.6}}, {TKinetics::GaussianDistribution, {2, 1.1, 390, 0.07}},
      {TKinetics::GaussianDistribution, {2, 1.1, 390, 1e-4}}, {TKinetics::ExponentialDistribution, {2, 1.1, 390, 0.03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KineticsName(c.kinetics)) + " " + std::to_string(c.peak.b));
    std::vector<double> T;
    for (double t = 330; t <= 450; t += 7) T.push_back(t);
    std::vector<double> sum(T.size()), columns[4];
    double* pointers[4];
    for (int k = 0; k < 4; ++k) {
      columns[k].resize(T.size());
      pointers[k] = columns[k].data();
    }
    AddPeakCurve(c.kinetics, c.peak, T, sum, pointers);
    double TGlowPeak::*fields[4] = {&TGlowPeak::Im, &TGlowPeak::E, &TGlowPeak::Tm, &TGlowPeak::b};
    for (int k = 0; k < 4; ++k) {
      const double h = 1e-5 * std::max(c.peak.*fields[k], 0.01);
      for (std::size_t i = 0; i < T.size(); ++i) {
        TGlowPeak up = c.peak, down = c.peak;
        up.*fields[k] += h;
        down.*fields[k] -= h;
        // b = 1 and a width of 1e-4 sit at the edge: one-sided there.
        const bool edge = k == 3 && (c.kinetics == TKinetics::GeneralOrderExact ? c.peak.b == 1 : c.peak.b < 1e-3);
        double numeric = (PeakIntensity(c.kinetics, up, T[i]) - PeakIntensity(c.kinetics, down, T[i])) / (2 * h);
        if (edge) {  // one-sided steps h and h/2, extrapolated
          TGlowPeak half = c.peak;
          half.*fields[k] += h / 2;
          const double at = PeakIntensity(c.kinetics, c.peak, T[i]);
          numeric = 2 * (PeakIntensity(c.kinetics, half, T[i]) - at) / (h / 2) - (PeakIntensity(c.kinetics, up, T[i]) - at) / h;
        }
        if (k == 0) numeric *= c.peak.Im;  // the column is ∂I/∂ln Im
        EXPECT_NEAR(columns[k][i], numeric, (edge ? 1e-4 : 1e-5) * (std::fabs(numeric) + 1e-3 * sum[i] + 1e-12))
            << "parameter " << k << " at " << T[i];
      }
    }
  }
}

// A first-order curve fitted with a Gaussian density: the width vanishes, the fit stays finite,
// E is the first-order one and the width is marked (at its lower bound, or undetermined).
TEST(ModelKinetics, VanishingWidthStaysSound) {
  const TMeasuredCurve curve = ReferenceCurve("one_peak");
  const double E = Expected()["one_peak"]["peaks"][0]["E"].get<double>();
  for (TKinetics kinetics : {TKinetics::GaussianDistribution, TKinetics::ExponentialDistribution}) {
    SCOPED_TRACE(KineticsName(kinetics));
    TFitOptions options;
    options.kinetics = kinetics;
    options.peakCount = 1;
    const TFitResult r = FitGlowCurve(curve.T, WithNoise(curve.I, 0.01 * PeakMaximum(curve.I), 35), options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    const TFittedPeak& p = r.peaks[0];
    ASSERT_TRUE(p.b);
    EXPECT_NEAR(p.E.value, E, 0.01 * E);
    for (const TEstimate* e : {&p.Im, &p.E, &p.Tm, &*p.b, &p.s, &p.area, &p.n0}) {
      EXPECT_TRUE(std::isfinite(e->value));
      EXPECT_FALSE(e->errorDetermined && !std::isfinite(e->error));
    }
    bool marked = p.b->bound == TBoundState::AtLower || !p.b->errorDetermined || p.b->error > p.b->value;
    EXPECT_TRUE(marked) << p.b->value << " ± " << p.b->error;
    EXPECT_EQ(FitReportJson(r).find("NaN"), std::string::npos);
  }
}

// With Kitis' general order the report says how far the approximation lies from the exact curve
// of the fitted parameters; the other kinetics say nothing of it.
TEST(ModelKinetics, ReportGivesTheApproximationsDistance) {
  const TMeasuredCurve curve = ReferenceCurve("general_exact_b16");
  for (TKinetics kinetics : {TKinetics::GeneralOrder, TKinetics::GeneralOrderExact}) {
    const TFitResult r = FitOnePeak(curve, curve.I, kinetics);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    const nlohmann::json j = nlohmann::json::parse(FitReportJson(r));
    if (kinetics == TKinetics::GeneralOrderExact) {
      EXPECT_FALSE(r.peaks[0].approximation);
      EXPECT_FALSE(j["peaks"][0].contains("approximation_deviation"));
      continue;
    }
    ASSERT_TRUE(r.peaks[0].approximation);
    // A few per mille of Im for b = 1.6 at E/kTm about 30, within the measured range.
    EXPECT_GT(r.peaks[0].approximation->maximum, 1e-4);
    EXPECT_LT(r.peaks[0].approximation->maximum, 0.05);
    EXPECT_GE(r.peaks[0].approximation->T, curve.T.front());
    EXPECT_LE(r.peaks[0].approximation->T, curve.T.back());
    EXPECT_EQ(j["peaks"][0]["approximation_deviation"]["relative_to_im"].get<double>(), r.peaks[0].approximation->maximum);
    EXPECT_NE(FitReportText(r).find("approximation: the Kitis approximation deviates"), std::string::npos);
  }
}

TEST(ModelKinetics, ShapeConstraintsBelongToTheirKinetics) {
  const TMeasuredCurve curve = ReferenceCurve("otor_r09");
  TFitOptions options;
  options.peakCount = 1;
  options.kinetics = TKinetics::Otor;
  options.peakConstraints.resize(1);
  options.peakConstraints[0].R.fixed = 0.9;
  const TFitResult r = FitGlowCurve(curve.T, curve.I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  EXPECT_TRUE(r.peaks[0].b->fixed);
  EXPECT_EQ(r.peaks[0].b->value, 0.9);
  options.kinetics = TKinetics::GaussianDistribution;
  const TFitResult wrong = FitGlowCurve(curve.T, curve.I, options);
  EXPECT_EQ(wrong.failureCode, "bad_constraints");
  EXPECT_NE(wrong.failure.find("R belongs to OTOR kinetics"), std::string::npos) << wrong.failure;
}

}  // namespace
}  // namespace tsc
