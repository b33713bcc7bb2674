// The peak analysis against tests/calc/reference_peak.py (numpy and scipy measuring the reference
// curve), and the figures every careful reader of a TSC peak knows for these traps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/PeakAnalysis.h"
#include "calc/ResultText.h"
#include "calc/TscCalculator.h"

namespace tsc {
namespace {

using Json = nlohmann::json;

const Json& Reference() {
  static const Json json = [] {
    std::ifstream in(std::string(TSC_TEST_DATA) + "/peak_reference.json");
    return Json::parse(in);
  }();
  return json;
}

TTscParameters Params(double et, double nut, double to, double tend, double beta, double h) {
  TTscParameters p;
  p.Et = et;
  p.Nut = nut;
  p.To = to;
  p.Tend = tend;
  p.Beta = beta;
  p.Interval = h;
  return p;
}

TTscParameters ReferenceParams(const Json& c) {
  const Json& in = c.at("inputs");
  return Params(in[0], in[1], in[2], in[3], in[4], in[5]);
}

std::vector<TCurvePoint> Curve(const TTscParameters& p) {
  std::vector<TCurvePoint> points;
  TTscCalculator calculator;
  calculator.OnPoint = [&](const TCurvePoint& point) { points.push_back(point); };
  calculator.Calculate(p);
  return points;
}

TPeakReport Analyze(const TTscParameters& p) { return AnalyzePeak(Curve(p), p); }

std::optional<double> Figure(const TPeakReport& r, const std::string& key) {
  if (key == "Tm") return r.refined ? std::optional(r.refined->T) : std::nullopt;
  if (key == "Im") return r.refined ? std::optional(r.refined->I) : std::nullopt;
  if (key == "Tm_analytic") return r.analyticTm;
  if (key == "T1") return r.T1;
  if (key == "T2") return r.T2;
  if (key == "filled_fraction") return r.filledFraction;
  if (key == "released_by_area") return r.releasedByArea;
  if (!r.shape) return std::nullopt;
  const TPeakShape& s = *r.shape;
  const std::pair<const char*, double> shape[] = {{"omega", s.omega}, {"tau", s.tau},   {"delta", s.delta},
                                                  {"mu_g", s.mu},     {"E_tau", s.Etau}, {"E_delta", s.Edelta},
                                                  {"E_omega", s.Eomega}};
  for (const auto& [name, value] : shape) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Every figure the reference gives is reported and agrees; every figure it leaves out is left out.
TEST(PeakAnalysis, AgreesWithTheReferenceMeasurement) {
  const char* figures[] = {"Tm", "Im", "Tm_analytic", "T1", "T2", "omega", "tau", "delta",
                           "mu_g", "E_tau", "E_delta", "E_omega", "filled_fraction", "released_by_area"};
  for (const char* name : {"defaults", "et05", "et05_tail", "et1"}) {
    SCOPED_TRACE(name);
    const Json& ref = Reference().at(name);
    const TPeakReport r = Analyze(ReferenceParams(ref));
    EXPECT_EQ(r.gridMaximum.T, ref.at("grid_T").get<double>());
    EXPECT_EQ(r.gridMaximum.I, ref.at("grid_I").get<double>());
    EXPECT_EQ(r.maximumAtLast, ref.at("at_last").get<bool>());
    for (const char* key : figures) {
      SCOPED_TRACE(key);
      const auto value = Figure(r, key);
      ASSERT_EQ(value.has_value(), ref.contains(key));
      if (value) {
        EXPECT_NEAR(*value, ref[key].get<double>(), 1e-9 * std::fabs(ref[key].get<double>()));
      }
    }
  }
}

TEST(PeakAnalysis, Et05PeakLiesWhereTheoryPutsIt) {
  const TPeakReport r = Analyze(Params(0.5, 1e8, 200, 400, 2, 0.2));
  ASSERT_TRUE(r.analyticTm && r.refined);
  EXPECT_NEAR(*r.analyticTm, 284.80, 0.005);
  EXPECT_NEAR(r.refined->T, *r.analyticTm, 0.02);
  EXPECT_EQ(PeakText(r.gridMaximum.T, r.gridMaximum.I, TNumberFormat()), "284.8           5.73429459057365E-10");
}

// Et 1 eV, νt 1e12, β 1: the shape of a first-order peak and Chen's energies from it.
TEST(PeakAnalysis, ShapeOfAFirstOrderPeakGivesBackItsEnergy) {
  const TPeakReport r = Analyze(Params(1, 1e12, 300, 460, 1, 0.01));
  ASSERT_TRUE(r.shape && r.refined && r.analyticTm);
  EXPECT_NEAR(r.shape->mu, 0.418, 0.002);
  EXPECT_NEAR(r.shape->omega, 29.8, 0.1);
  for (const double e : {r.shape->Etau, r.shape->Edelta, r.shape->Eomega}) EXPECT_NEAR(e, 1.0, 0.02);
  EXPECT_NEAR(r.shape->Edelta, 0.984, 0.001);
  EXPECT_NEAR(r.refined->T, *r.analyticTm, 0.01);
  EXPECT_NEAR(r.releasedByArea, 1 - r.filledFraction, 1e-6);
  EXPECT_TRUE(r.warnings.empty());
}

TEST(PeakAnalysis, HeatingRatesGiveBackTheEnergy) {
  const Json& ref = Reference().at("beta_sweep");
  std::vector<double> betas, tms;
  for (const double beta : ref.at("betas")) {
    const TPeakReport r = Analyze(Params(1, 1e12, 300, 460, beta, 0.01));
    ASSERT_TRUE(r.refined);
    betas.push_back(beta);
    tms.push_back(r.refined->T);
  }
  const auto fit = FitHeatingRates(betas, tms);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->E, 1.0, 0.01);
  EXPECT_NEAR(fit->E, ref.at("E").get<double>(), 1e-7);
  EXPECT_NEAR(fit->frequency, ref.at("frequency").get<double>(), 1e-5 * ref.at("frequency").get<double>());
  EXPECT_NEAR(fit->rmsResidual, ref.at("rms_residual").get<double>(), 1e-9);
}

TEST(PeakAnalysis, HeatingRateFitNeedsThreeDistinctPeaks) {
  const std::vector<double> two = {1, 2};
  const std::vector<double> three = {1, 2, 4};
  EXPECT_FALSE(FitHeatingRates(two, two));
  EXPECT_FALSE(FitHeatingRates(three, std::vector<double>{300, 300, 300}));
  EXPECT_FALSE(FitHeatingRates(three, std::vector<double>{300, -1, 320}));
  EXPECT_FALSE(FitHeatingRates(three, two));
}

// The window's defaults stop below the peak: the report says so and gives the analytic Tm instead.
TEST(PeakAnalysis, MaximumAtTheEndOfTheRangeIsReportedNotMeasured) {
  const TPeakReport r = Analyze(TTscParameters{});
  EXPECT_TRUE(r.maximumAtLast);
  EXPECT_FALSE(r.refined);
  EXPECT_FALSE(r.shape);
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_NE(r.warnings[0].find("last grid point"), std::string::npos) << r.warnings[0];
  EXPECT_NE(r.warnings[0].find("analytic Tm is 446.29673"), std::string::npos) << r.warnings[0];
}

struct TWarningCase {
  const char* name;
  TTscParameters p;
  const char* warning;  // a part of one warning
  bool hasShape;
};

TEST(PeakAnalysis, WarnsInPlainWords) {
  const TWarningCase cases[] = {
      {"peak below the range", Params(0.5, 1e8, 300, 400, 2, 0.2), "first grid point", false},
      {"half maximum not reached above", Params(0.5, 1e8, 200, 290, 2, 0.2), "above the peak", false},
      {"half maximum not reached below", Params(0.5, 1e8, 280, 400, 2, 0.2), "below the peak", false},
      {"coarse grid", Params(0.5, 1e8, 200, 400, 2, 2), "fewer than 20", true},
      {"curve all zero", Params(100, 1e8, 200, 210, 2, 1), "no peak", false},
  };
  for (const TWarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPeakReport r = Analyze(c.p);
    std::string all;
    for (const std::string& w : r.warnings) all += w + "\n";
    EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    EXPECT_EQ(r.shape.has_value(), c.hasShape);
  }
}

TEST(PeakAnalysis, DegenerateInputsGiveAReportNotAFault) {
  const TPeakReport none = AnalyzePeak({}, TTscParameters{});
  EXPECT_FALSE(none.hasPoints);
  EXPECT_FALSE(none.warnings.empty());

  const TCurvePoint one[] = {{300, 1e-12}};
  const TPeakReport single = AnalyzePeak(one, TTscParameters{});
  EXPECT_FALSE(single.maximumAtFirst || single.maximumAtLast || single.refined);

  const TCurvePoint infinite[] = {{300, 1}, {301, HUGE_VAL}, {302, 1}};
  EXPECT_FALSE(AnalyzePeak(infinite, TTscParameters{}).refined);

  TTscParameters noEnergy;
  noEnergy.Et = 0;
  EXPECT_FALSE(AnalyticPeakTemperature(noEnergy));
  TTscParameters backwards;
  backwards.Beta = -2;
  EXPECT_FALSE(AnalyticPeakTemperature(backwards));
}

// u + 2 ln u = L has one root for any L; the peak condition holds there for extreme traps too.
TEST(PeakAnalysis, AnalyticPeakSatisfiesThePeakCondition) {
  for (const double et : {1e-6, 0.01, 0.8, 5.0, 1e4}) {
    for (const double escape : {1e-30, 1e-3, 1.0, 1e8, 1e30}) {
      SCOPED_TRACE(std::to_string(et) + " " + std::to_string(escape));
      TTscParameters p;
      p.Et = et;
      p.Nut = escape;
      p.Beta = 1;
      const auto tm = AnalyticPeakTemperature(p);
      ASSERT_TRUE(tm);
      const double e = et * kElementaryCharge;
      const double lhs = std::log(e / (kBoltzmann * *tm * *tm));
      const double rhs = std::log(escape) - e / (kBoltzmann * *tm);
      EXPECT_NEAR(lhs, rhs, 1e-12 * (1 + std::fabs(rhs)));
    }
  }
}

}  // namespace
}  // namespace tsc
