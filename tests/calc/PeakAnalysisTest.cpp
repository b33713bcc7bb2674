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

Json ReadData(const char* name) {
  std::ifstream in(std::string(TSC_TEST_DATA) + "/" + name);
  return Json::parse(in);
}

const Json& Reference() {
  static const Json json = ReadData("peak_reference.json");
  return json;
}

// tests/calc/reference_exact.py: the exact model's figures for the report's hard cases.
const Json& Exact() {
  static const Json json = ReadData("peak_exact.json");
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
  EXPECT_EQ(PeakText(r.gridMaximum.T, r.gridMaximum.I), "284.8           5.73429459057365E-10");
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
  const struct {
    const char* name;
    TTscParameters p;  // β is swept
    double energyTolerance;
  } sweeps[] = {
      {"beta_sweep", Params(1, 1e12, 300, 460, 0, 0.01), 0.01},
      {"beta_sweep_coarse", Params(1, 1e12, 300, 500, 0, 1.5), 0.01},
  };
  for (const auto& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    const Json& ref = Reference().at(sweep.name);
    std::vector<double> betas, tms;
    for (const double beta : ref.at("betas")) {
      TTscParameters p = sweep.p;
      p.Beta = beta;
      const TPeakReport r = Analyze(p);
      ASSERT_TRUE(r.refined);
      betas.push_back(beta);
      tms.push_back(r.refined->T);
    }
    const auto fit = FitHeatingRates(betas, tms);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->count, betas.size());
    EXPECT_NEAR(fit->E, 1.0, sweep.energyTolerance);
    EXPECT_NEAR(fit->E, ref.at("E").get<double>(), 1e-7);
    EXPECT_NEAR(fit->frequency, ref.at("frequency").get<double>(), 1e-5 * ref.at("frequency").get<double>());
    EXPECT_NEAR(fit->rmsResidual, ref.at("rms_residual").get<double>(), 1e-9);
    // Standard errors from residuals of 1e-8 keep only a few digits.
    const double se = ref.at("E_standard_error"), lnSe = ref.at("ln_frequency_standard_error");
    EXPECT_NEAR(fit->EStandardError, se, 1e-3 * se + 1e-12);
    EXPECT_NEAR(fit->lnFrequency, ref.at("ln_frequency").get<double>(), 1e-6);
    EXPECT_NEAR(fit->lnFrequencyStandardError, lnSe, 1e-3 * lnSe + 1e-10);
  }
}

TEST(PeakAnalysis, HeatingRateFitNeedsThreeDistinctPeaks) {
  const std::vector<double> two = {1, 2};
  const std::vector<double> three = {1, 2, 4};
  EXPECT_FALSE(FitHeatingRates(two, two));
  EXPECT_FALSE(FitHeatingRates(three, std::vector<double>{300, 300, 300}));
  EXPECT_FALSE(FitHeatingRates(three, std::vector<double>{300, -1, 320}));
  EXPECT_FALSE(FitHeatingRates(three, two));
  // A β given twice is one rate measured twice: two rates make a line with no check on it.
  EXPECT_FALSE(FitHeatingRates(std::vector<double>{2, 2, 4}, std::vector<double>{393, 393, 402}));
  EXPECT_TRUE(FitHeatingRates(std::vector<double>{2, 2, 4, 8}, std::vector<double>{393, 393, 402, 411}));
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
  const char* never = nullptr;  // a part no warning may hold
};

TEST(PeakAnalysis, WarnsInPlainWords) {
  const TWarningCase cases[] = {
      {"peak below the range", Params(0.5, 1e8, 300, 400, 2, 0.2), "first grid point", false},
      {"half maximum not reached above", Params(0.5, 1e8, 200, 290, 2, 0.2), "above the peak", false},
      {"half maximum not reached below", Params(0.5, 1e8, 280, 400, 2, 0.2), "below the peak", false},
      {"coarse grid", Params(0.5, 1e8, 200, 400, 2, 2), "fewer than 20", true},
      {"curve all zero", Params(100, 1e8, 200, 210, 2, 1), "no peak", false},
      {"two points across omega", Params(0.1, 1e16, 10, 60, 2, 5), "not resolved by the grid", false, "grid points lie"},
      {"flat curve", Params(0, 0, 200, 400, 2, 0.2), "the curve is flat", false, "above the range"},
      {"nu_t/beta below 0", Params(0.8, 1e8, 200, 400, -2, 0.2), "nu_t/beta = -50000000 is not a positive", false,
       "above the range"},
      {"a single point", Params(0.8, 1e8, 200, 200, 2, 0.2), "single point (T = 200 K)", false, "could not be refined"},
      {"no energy", Params(0, 1e8, 200, 400, 2, 0.2), "area check (nu_t/beta) * integral of I dT = 5000000", false},
      {"narrow peak at Interval 1", Params(0.3, 1e12, 80, 140, 2, 1), "by 0.00448", true},
      {"u = 10", Params(0.2, 1898, 100, 400, 2, 0.05), "u = E/(k Tm) = 9.99", true},
      {"well resolved, u = 30", Params(1, 1e12, 300, 460, 1, 0.01), "", true},
  };
  for (const TWarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPeakReport r = Analyze(c.p);
    std::string all;
    for (const std::string& w : r.warnings) all += w + "\n";
    EXPECT_TRUE(*c.warning ? all.find(c.warning) != std::string::npos : all.empty()) << all;
    EXPECT_TRUE(c.never == nullptr || all.find(c.never) == std::string::npos) << all;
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


bool Warns(const TPeakReport& r, const std::string& part) {
  for (const std::string& w : r.warnings) {
    if (w.find(part) != std::string::npos) return true;
  }
  return false;
}

// Every figure the report gives, against the exact model: within the accuracy the report claims
// for it, or left out (or kept) with the warning that says why. The cases are the report's known
// hard ones and the worst of 250 random first-order peaks (coarsest grids, largest general-order
// errors).
TEST(PeakAnalysis, EveryFigureStandsUpToTheExactModel) {
  for (const Json& c : Exact()) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    const TTscParameters p = ReferenceParams(c);
    const TPeakReport r = Analyze(p);
    std::string all;
    for (const std::string& w : r.warnings) all += w + "\n";
    SCOPED_TRACE(all);
    EXPECT_FALSE(r.warnings.empty() && !r.shape) << "figures left out without a word";

    if (c.contains("Tm")) {
      ASSERT_TRUE(r.analyticTm);
      EXPECT_NEAR(*r.analyticTm, c["Tm"].get<double>(), 1e-10 * c["Tm"].get<double>());
    } else {
      EXPECT_FALSE(r.analyticTm);
    }
    if (c.contains("released_fraction")) {
      const double released = c["released_fraction"], filled = c["filled_fraction"];
      EXPECT_NEAR(r.releasedFraction, released, 1e-10 * std::fabs(released) + 1e-300);
      EXPECT_NEAR(r.filledFraction, filled, 1e-10 * std::fabs(filled) + 1e-300);
      EXPECT_TRUE(std::fabs(r.releasedByArea - r.releasedFraction) <= kAreaCheckTolerance || Warns(r, "area check"));
    }
    if (r.refined) {
      EXPECT_LE(std::fabs(r.refined->T - r.gridMaximum.T), p.Interval);
      EXPECT_GE(r.refined->I, r.gridMaximum.I);
      EXPECT_LT(r.refined->I, 2 * r.gridMaximum.I);
      ASSERT_TRUE(r.tmTolerance && c.contains("Tm"));
      EXPECT_TRUE(std::fabs(r.refined->T - c["Tm"].get<double>()) <= *r.tmTolerance || Warns(r, "refined Tm"));
    } else if (r.hasPoints && !r.flat && !r.maximumAtFirst && !r.maximumAtLast && !Warns(r, "single point")) {
      EXPECT_TRUE(Warns(r, "not resolved") || Warns(r, "could not be refined"));
    }
    if (!r.shape) continue;
    const TPeakShape& s = *r.shape;
    EXPECT_TRUE(*r.T1 < r.refined->T && r.refined->T < *r.T2);
    EXPECT_GT(s.omega, 0);
    EXPECT_GT(*r.pointsAcrossWidth, 0);
    const double et = p.Et;
    const bool fine = *r.pointsAcrossWidth >= kMinPointsAcrossWidth;
    EXPECT_EQ(!fine, Warns(r, "fewer than 20"));
    ASSERT_TRUE(r.u);
    EXPECT_NEAR(*r.u, c.at("u").get<double>(), 1e-9 * *r.u);
    // A curve that strays from first-order kinetics is measured as it is, with that warning.
    if (!fine || Warns(r, "refined Tm")) continue;
    // On a fine grid the half-maximum points are those of the exact curve to a small part of ω.
    const double omega = c.at("omega");
    EXPECT_NEAR(*r.T1, c.at("T1").get<double>(), 2e-3 * omega);
    EXPECT_NEAR(*r.T2, c.at("T2").get<double>(), 2e-3 * omega);
    // The grid's share of an energy's error: that of ω, δ and τ, each within 0.5 %.
    constexpr double kGrid = 0.005;
    const bool firstOrderHolds = *r.u >= kFirstOrderMinU && *r.u <= kFirstOrderMaxU;
    EXPECT_EQ(!firstOrderHolds, Warns(r, "where the first-order energies hold"));
    if (firstOrderHolds) {
      for (const double e : {s.EtauFirstOrder, s.EdeltaFirstOrder, s.EomegaFirstOrder}) {
        EXPECT_NEAR(e, et, (kFirstOrderAccuracy + kGrid) * et);
      }
    }
    const bool generalHolds = *r.u >= kGeneralOrderMinU && *r.u <= kGeneralOrderMaxU;
    EXPECT_EQ(!generalHolds, Warns(r, "mu_g-dependent"));
    if (generalHolds) {
      for (const double e : {s.Etau, s.Edelta, s.Eomega}) EXPECT_NEAR(e, et, (0.05 + kGrid) * et);
    }
  }
}

}  // namespace
}  // namespace tsc
