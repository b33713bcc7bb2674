// Constraints of the fit on simulated curves with a known truth: a fixed value stays exactly, no
// bound is crossed, a parameter the truth puts beyond its bound ends at the bound, marked and
// without an error; the default bounds keep a fit of too many peaks physical. And the parameter
// file's form, good and bad.
#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitData.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/ParameterFile.h"

namespace tsc {
namespace {

struct TCurve {
  std::vector<double> T, I;
};

// Two peaks (Im, E, Tm, b) 1, 1.0, 370, 1.3 and 0.6, 1.25, 410, b2 from 300 to 460 K by 0.5 K,
// with Gaussian noise of 0.2 % of the larger peak.
TCurve TwoPeaks(TKinetics kinetics, double b2 = 1.7, double noise = 2e-3) {
  TGlowModel truth;
  truth.kinetics = kinetics;
  truth.peaks = {{1.0, 1.0, 370, 1.3}, {0.6, 1.25, 410, b2}};
  TCurve c;
  for (double t = 300; t <= 460; t += 0.5) {
    c.T.push_back(t);
    c.I.push_back(ModelIntensity(truth, t));
  }
  c.I = test::WithNoise(c.I, noise, 7);
  return c;
}

enum class TParam { Im, E, Tm, b };

const TEstimate& EstimateOf(const TFittedPeak& p, TParam q) {
  return q == TParam::Im ? p.Im : q == TParam::E ? p.E : q == TParam::Tm ? p.Tm : *p.b;
}
TParameterConstraint& ConstraintOf(TPeakConstraints& c, TParam q) {
  return q == TParam::Im ? c.Im : q == TParam::E ? c.E : q == TParam::Tm ? c.Tm : c.b;
}

bool HasMark(const TFittedPeak& p, const std::string& code) {
  return std::any_of(p.marks.begin(), p.marks.end(), [&](const TNotice& m) { return m.code == code; });
}

struct TConstraintCase {
  const char* name;
  TKinetics kinetics;
  std::size_t peak;  // 0 or 1
  TParam parameter;
  TParameterConstraint constraint;
  TBoundState expected;  // where the fitted value should end
  double value;          // the value it should end at (NaN: the truth, within 1 %)
};

TEST(Constraints, FixedValuesStayAndBoundsHold) {
  const double truth = std::nan("");
  const TConstraintCase cases[] = {
      {"E fixed off the truth", TKinetics::FirstOrder, 0, TParam::E, {{}, 0.95, {}, {}}, TBoundState::Inside, 0.95},
      {"Tm fixed", TKinetics::FirstOrder, 1, TParam::Tm, {{}, 411, {}, {}}, TBoundState::Inside, 411},
      {"E above its upper bound", TKinetics::FirstOrder, 1, TParam::E, {{}, {}, 1.1, 1.2}, TBoundState::AtUpper, 1.2},
      {"Tm below its lower bound", TKinetics::FirstOrder, 0, TParam::Tm, {{}, {}, 372, 380}, TBoundState::AtLower, 372},
      {"E within its bounds", TKinetics::FirstOrder, 1, TParam::E, {{}, {}, 1.2, 1.3}, TBoundState::Inside, truth},
      {"E from a far start", TKinetics::FirstOrder, 0, TParam::E, {0.7, {}, {}, {}}, TBoundState::Inside, truth},
      {"Im below its upper bound", TKinetics::FirstOrderApprox, 1, TParam::Im, {{}, {}, {}, 0.5}, TBoundState::AtUpper, 0.5},
      {"b above its upper bound", TKinetics::GeneralOrder, 0, TParam::b, {{}, {}, 1.5, 1.9}, TBoundState::AtLower, 1.5},
      {"b fixed", TKinetics::GeneralOrder, 1, TParam::b, {{}, 1.7, {}, {}}, TBoundState::Inside, 1.7},
  };
  for (const TConstraintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCurve curve = TwoPeaks(c.kinetics);
    TFitOptions options;
    options.kinetics = c.kinetics;
    options.peakCount = 2;
    options.peakConstraints.resize(2);
    ConstraintOf(options.peakConstraints[c.peak], c.parameter) = c.constraint;
    const TFitResult r = FitGlowCurve(curve.T, curve.I, options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    ASSERT_EQ(r.peaks.size(), 2u);
    const TEstimate& e = EstimateOf(r.peaks[c.peak], c.parameter);
    if (c.constraint.fixed) {
      EXPECT_EQ(e.value, *c.constraint.fixed);
      EXPECT_TRUE(e.fixed);
      EXPECT_EQ(r.parameters, 2 * PeakParameterCount(c.kinetics) - 1);
    }
    EXPECT_GE(e.value, c.constraint.min.value_or(-INFINITY));
    EXPECT_LE(e.value, c.constraint.max.value_or(INFINITY));
    EXPECT_EQ(e.bound, c.expected);
    if (std::isnan(c.value)) {
      const TGlowPeak want = c.peak == 0 ? TGlowPeak{1.0, 1.0, 370, 1.3} : TGlowPeak{0.6, 1.25, 410, 1.7};
      const double of[4] = {want.Im, want.E, want.Tm, want.b};
      EXPECT_NEAR(e.value, of[static_cast<int>(c.parameter)], 0.01 * of[static_cast<int>(c.parameter)]);
    } else {
      EXPECT_NEAR(e.value, c.value, 1e-3 * c.value);
    }
    // A fixed parameter or one at a bound has no error and says why; the peak carries the mark.
    const bool marked = e.fixed || e.bound != TBoundState::Inside;
    EXPECT_EQ(e.errorDetermined, !marked);
    EXPECT_EQ(std::isnan(e.error), marked);
    EXPECT_EQ(HasMark(r.peaks[c.peak], "at_lower_bound"), c.expected == TBoundState::AtLower);
    EXPECT_EQ(HasMark(r.peaks[c.peak], "at_upper_bound"), c.expected == TBoundState::AtUpper);
    EXPECT_TRUE(r.errorsDetermined);
    EXPECT_TRUE(r.peaks[1 - c.peak].E.errorDetermined);
  }
}

// An order the truth puts at 2 (without noise) ends at its bound: marked, and no error of 1e-11 beside it.
// The background's constraints on two peaks over a known background: a fixed value stays exactly
// (no error), a bound the truth lies beyond holds and is marked; what a background cannot take is
// refused before the fit.
TEST(Constraints, BackgroundParametersTakeConstraints) {
  struct TCase {
    const char* name;
    TBackground background;
    std::array<double, 3> truth;
    std::size_t parameter;  // 0 A, 1 B, 2 C
    TParameterConstraint constraint;
    TBoundState expected;
    double value;
  };
  const TCase cases[] = {
      {"linear A fixed off the truth", TBackground::Linear, {0.02, 1e-4, 1}, 0, {{}, 0.021, {}, {}}, TBoundState::Inside, 0.021},
      {"linear B below its upper bound", TBackground::Linear, {0.02, 1e-4, 1}, 1, {{}, {}, {}, 5e-5}, TBoundState::AtUpper, 5e-5},
      {"exponential C fixed", TBackground::Exponential, {0.01, 0.1 * std::exp(-460.0 / 40), 40}, 2, {{}, 40, {}, {}},
       TBoundState::Inside, 40},
      {"exponential C above its upper bound", TBackground::Exponential, {0.01, 0.1 * std::exp(-460.0 / 40), 40}, 2,
       {{}, {}, 20, 30}, TBoundState::AtUpper, 30},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGlowModel truth;
    truth.background = c.background;
    truth.peaks = {{1.0, 1.0, 370}, {0.6, 1.25, 410}};
    truth.backgroundParameters = c.truth;
    std::vector<double> T, I;
    for (double t = 300; t <= 460; t += 0.5) {
      T.push_back(t);
      I.push_back(ModelIntensity(truth, t));
    }
    TFitOptions options;
    options.background = c.background;
    options.peakCount = 2;
    TParameterConstraint* of[] = {&options.backgroundConstraints.A, &options.backgroundConstraints.B,
                                  &options.backgroundConstraints.C};
    *of[c.parameter] = c.constraint;
    const TFitResult r = FitGlowCurve(T, test::WithNoise(I, 2e-3, 7), options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    const TEstimate& e = r.background.at(c.parameter);
    EXPECT_EQ(e.bound, c.expected);
    EXPECT_NEAR(e.value, c.value, 1e-4 * std::fabs(c.value));
    if (c.constraint.max) {
      EXPECT_LE(e.value, *c.constraint.max);
    }
    EXPECT_FALSE(e.errorDetermined);
    EXPECT_EQ(e.fixed, c.constraint.fixed.has_value());
    EXPECT_NE(FitReportText(r).find(std::string("  ") + "ABC"[c.parameter] + ": "), std::string::npos);
  }
  // The background, which of A, B, C is constrained, the constraint, and what the refusal says.
  struct TRefused {
    TBackground background;
    std::size_t parameter;
    TParameterConstraint constraint;
    const char* message;
  };
  const auto fixedAt = [](double v) {
    TParameterConstraint c;
    c.fixed = v;
    return c;
  };
  TParameterConstraint atLeastZero;
  atLeastZero.min = 0;
  const TRefused refused[] = {
      {TBackground::None, 0, fixedAt(0), "the fit has none"},
      {TBackground::Linear, 2, fixedAt(40), "belongs to the exponential"},
      {TBackground::Exponential, 1, atLeastZero, "B takes no constraint"},
      {TBackground::Exponential, 2, fixedAt(-1), "background C must lie above 0"},
  };
  for (const auto& [background, parameter, constraint, message] : refused) {
    TFitOptions options;
    options.background = background;
    TParameterConstraint* of[] = {&options.backgroundConstraints.A, &options.backgroundConstraints.B,
                                  &options.backgroundConstraints.C};
    *of[parameter] = constraint;
    const std::optional<std::string> problem = ConstraintsProblem(options, 300, 460);
    ASSERT_TRUE(problem) << message;
    EXPECT_NE(problem->find(message), std::string::npos) << *problem;
  }
}

TEST(Constraints, OrderAtItsBoundHasNoError) {
  const TCurve curve = TwoPeaks(TKinetics::GeneralOrder, 2.0, 0);
  TFitOptions options;
  options.kinetics = TKinetics::GeneralOrder;
  options.peakCount = 2;
  const TFitResult r = FitGlowCurve(curve.T, curve.I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  ASSERT_TRUE(r.peaks[1].b);
  EXPECT_EQ(r.peaks[1].b->bound, TBoundState::AtUpper);
  EXPECT_FALSE(r.peaks[1].b->errorDetermined);
  EXPECT_TRUE(HasMark(r.peaks[1], "at_upper_bound"));
}

// Too many peaks for a curve of one: whatever the extra peaks do, no E leaves the default bounds,
// and a frequency factor outside 1e3–1e20 is marked. Narrowed default bounds are kept as well.
TEST(Constraints, DefaultBoundsKeepExtraPeaksPhysical) {
  TGlowModel truth;
  truth.peaks = {{1.0, 1.0, 370}};
  std::vector<double> T, I;
  for (double t = 300; t <= 460; t += 1) {
    T.push_back(t);
    I.push_back(ModelIntensity(truth, t));
  }
  I = test::WithNoise(I, 0.01, 3);
  for (const auto& [minE, maxE] : {std::pair{kDefaultMinE, kDefaultMaxE}, std::pair{0.5, 0.9}}) {
    SCOPED_TRACE("E from " + std::to_string(minE) + " to " + std::to_string(maxE));
    TFitOptions options;
    options.peakCount = 4;
    options.minE = minE;
    options.maxE = maxE;
    const TFitResult r = FitGlowCurve(T, I, options);
    ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
    for (const TFittedPeak& p : r.peaks) {
      EXPECT_GE(p.E.value, minE);
      EXPECT_LE(p.E.value, maxE);
      EXPECT_EQ(HasMark(p, "frequency_out_of_range"), !(p.s.value >= 1e3 && p.s.value <= 1e20)) << p.s.value;
    }
  }
}

// A peak whose maximum lies a few kelvin below the first measured point is still found; a peak
// temperature asked for outside the measured range is refused.
TEST(Constraints, PeakJustBelowTheFirstPointAndPeakAtOutside) {
  TGlowModel truth;
  truth.peaks = {{1.0, 1.0, 296}, {0.5, 1.2, 400}};
  std::vector<double> T, I;
  for (double t = 300; t <= 460; t += 0.5) {
    T.push_back(t);
    I.push_back(ModelIntensity(truth, t));
  }
  TFitOptions options;
  options.peakCount = 2;
  const TFitResult r = FitGlowCurve(T, I, options);
  ASSERT_EQ(r.status, TFitStatus::Fitted) << r.failure;
  EXPECT_NEAR(r.peaks[0].Tm.value, 296, 0.01);
  EXPECT_NEAR(r.peaks[0].E.value, 1.0, 1e-4);
  options.peakCount.reset();
  options.peakAt = {290, 400};
  const TFitResult outside = FitGlowCurve(T, I, options);
  EXPECT_EQ(outside.status, TFitStatus::Failed);
  EXPECT_NE(outside.failure.find("outside the measured range"), std::string::npos) << outside.failure;
}

TEST(Constraints, ParameterFile) {
  const TParameterFile good = ReadParameterText(
      R"([{"E": {"value": 0.8, "fixed": true}, "Tm": {"min": 380, "max": 400}}, {}, {"b": {"value": 1.5}}])");
  ASSERT_EQ(good.problem, "");
  ASSERT_EQ(good.peaks.size(), 3u);
  EXPECT_EQ(good.peaks[0].E.fixed, 0.8);
  EXPECT_FALSE(good.peaks[0].E.start);
  EXPECT_EQ(good.peaks[0].Tm.min, 380);
  EXPECT_EQ(good.peaks[0].Tm.max, 400);
  EXPECT_FALSE(good.peaks[1].E.any() || good.peaks[1].Tm.any());
  EXPECT_EQ(good.peaks[2].b.start, 1.5);
  EXPECT_EQ(ReadParameterText(R"({"peaks": [{"Im": {"max": 2}}]})").peaks.at(0).Im.max, 2);

  const struct {
    const char* text;
    const char* problem;
  } bad[] = {
      {"[{\"E\": ", "not JSON"},
      {R"({"E": {"value": 1}})", "list of peaks"},
      {R"([{"s": {"value": 1}}])", "unknown parameter 's'"},
      {R"([{"E": {"valeu": 1}}])", "unknown key 'valeu'"},
      {R"([{"E": {"value": "1"}}])", "E.value is not a number"},
      {R"([{"E": {"fixed": true}}])", "fixed without a value"},
      {R"([{"E": {"fixed": 1, "value": 1}}])", "not true or false"},
      {R"([{"E": 0.8}])", "not an object"},
      {R"([3])", "peak 1 is not an object"},
  };
  for (const auto& row : bad) {
    SCOPED_TRACE(row.text);
    const TParameterFile f = ReadParameterText(row.text);
    EXPECT_TRUE(f.peaks.empty());
    EXPECT_NE(f.problem.find(row.problem), std::string::npos) << f.problem;
  }
}

}  // namespace
}  // namespace tsc
