#include "fit/GlowModel.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitData.h"
#include "fit/ExpIntegral.h"

namespace tsc {
namespace {

using test::Expected;
using test::ReferenceCurve;

// E1, e^x E1 and e^x E2 against mpmath's values (to 20 digits) over the whole range of x: within
// four units in the last place (the continued fraction in doubles above x = 8), one below.
TEST(ExpIntegral, MatchesMpmath) {
  std::ifstream in(std::string(TSC_FIT_DATA) + "/expint.txt");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string xs, e1s, s1s, s2s;
    fields >> xs >> e1s >> s1s >> s2s;
    const double x = std::stod(xs);
    SCOPED_TRACE("x = " + xs);
    const double e1 = std::strtod(e1s.c_str(), nullptr);  // 0 below the range of doubles
    const double ulps = (x < 8 ? 1 : 4) * 0x1p-52;
    EXPECT_NEAR(ExpIntegralE1(x), e1, ulps * e1);
    EXPECT_NEAR(ScaledExpIntegral(1, x), std::stod(s1s), ulps * std::stod(s1s));
    EXPECT_NEAR(ScaledExpIntegral(2, x), std::stod(s2s), ulps * std::stod(s2s));
    ++rows;
  }
  EXPECT_EQ(rows, 16);
  EXPECT_TRUE(std::isnan(ExpIntegralE1(-1)));
  EXPECT_EQ(ExpIntegralE1(0), INFINITY);
  EXPECT_EQ(ScaledExpIntegral(2, 0), 1);
  EXPECT_TRUE(std::isnan(ScaledExpIntegral(3, 1)));
}

// The first-order peak in (Im, E, Tm) equals the reference's (n0, E, s) form point for point, and
// its trap figures give back s and the area; the general-order peak equals the reference's Kitis form.
TEST(GlowModel, PeaksEqualTheReferenceCurves) {
  for (const char* name : {"one_peak", "four_peaks", "general_order"}) {
    SCOPED_TRACE(name);
    const TMeasuredCurve curve = ReferenceCurve(name);
    const nlohmann::json& want = Expected()[name];
    TGlowModel model;
    model.kinetics = *KineticsOfName(want["kinetics"].get<std::string>());
    for (const auto& p : want["peaks"])
      model.peaks.push_back({p["Im"].get<double>(), p["E"].get<double>(), p["Tm"].get<double>(), p.value("b", 2.0)});
    const double top = want["maximum"].get<double>();
    for (std::size_t i = 0; i < curve.T.size(); ++i)
      ASSERT_NEAR(ModelIntensity(model, curve.T[i]), curve.I[i], 1e-12 * top) << "T = " << curve.T[i];
    if (model.kinetics != TKinetics::FirstOrder) continue;
    for (std::size_t k = 0; k < model.peaks.size(); ++k) {
      const TPeakTrap trap = PeakTrap(model.kinetics, model.peaks[k], want["beta_per_s"].get<double>());
      EXPECT_NEAR(trap.s / want["peaks"][k]["s"].get<double>(), 1, 1e-12);
      EXPECT_NEAR(trap.area / want["peaks"][k]["area"].get<double>(), 1, 1e-12);
    }
  }
}

// The analytic derivatives against central differences of the intensity, for every kinetics, below,
// at and above the peak.
TEST(GlowModel, GradientsMatchDifferences) {
  const struct {
    TKinetics kinetics;
    TGlowPeak peak;
  } cases[] = {
      {TKinetics::FirstOrder, {2.0, 1.1, 380, 2}},
      {TKinetics::FirstOrderApprox, {2.0, 1.1, 380, 2}},
      {TKinetics::GeneralOrder, {2.0, 1.1, 380, 1.4}},
      {TKinetics::GeneralOrder, {2.0, 0.7, 300, 1.95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KineticsName(c.kinetics)) + " b " + std::to_string(c.peak.b));
    for (const double T : {c.peak.Tm - 25, c.peak.Tm - 5, c.peak.Tm, c.peak.Tm + 7, c.peak.Tm + 20}) {
      double g[4] = {};
      const std::size_t n = PeakParameterCount(c.kinetics);
      const double I = PeakIntensityGradient(c.kinetics, c.peak, T, std::span<double>(g, n));
      EXPECT_NEAR(I, PeakIntensity(c.kinetics, c.peak, T), 1e-15 * c.peak.Im);
      double TGlowPeak::*fields[] = {&TGlowPeak::Im, &TGlowPeak::E, &TGlowPeak::Tm, &TGlowPeak::b};
      for (std::size_t i = 0; i < n; ++i) {
        TGlowPeak up = c.peak, down = c.peak;
        const double h = 1e-6 * (i == 3 ? 0.01 : c.peak.*fields[i]);
        up.*fields[i] += h;
        down.*fields[i] -= h;
        double numeric = (PeakIntensity(c.kinetics, up, T) - PeakIntensity(c.kinetics, down, T)) / (2 * h);
        if (i == 0) numeric *= c.peak.Im;  // the first derivative is with respect to ln Im
        EXPECT_NEAR(g[i], numeric, 1e-6 * (std::fabs(numeric) + c.peak.Im)) << "T " << T << ", parameter " << i;
      }
    }
  }
}

// 80 K from a peak of 1000 eV the intensity underflows to 0; its derivatives are then 0 too, not
// 0 times an overflow.
TEST(GlowModel, VanishedPeakHasNoSlope) {
  const struct {
    TKinetics kinetics;
    TGlowPeak peak;
  } cases[] = {
      {TKinetics::FirstOrder, {1.0, 1000, 480, 2}},
      {TKinetics::FirstOrderApprox, {1.0, 1000, 480, 2}},
      {TKinetics::GeneralOrder, {1.0, 1000, 480, 1.9998}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KineticsName(c.kinetics));
    const std::vector<double> T = {c.peak.Tm - 80, c.peak.Tm + 80};
    std::vector<double> sum(T.size(), 0.0), columns[4];
    double* pointers[4];
    for (int i = 0; i < 4; ++i) {
      columns[i].assign(T.size(), -1.0);
      pointers[i] = columns[i].data();
    }
    AddPeakCurve(c.kinetics, c.peak, T, sum, pointers);
    for (std::size_t j = 0; j < T.size(); ++j) {
      EXPECT_EQ(sum[j], 0) << "T " << T[j];
      for (std::size_t i = 0; i < PeakParameterCount(c.kinetics); ++i) EXPECT_EQ(columns[i][j], 0) << "T " << T[j];
    }
  }
}

TEST(GlowModel, OutsideThePhysicalRangeIsNotANumber) {
  EXPECT_TRUE(std::isnan(PeakIntensity(TKinetics::FirstOrder, {-1, 1, 300}, 300)));
  EXPECT_TRUE(std::isnan(PeakIntensity(TKinetics::FirstOrder, {1, 0, 300}, 300)));
  EXPECT_TRUE(std::isnan(PeakIntensity(TKinetics::GeneralOrder, {1, 1, 300, 1}, 300)));
  EXPECT_TRUE(std::isnan(PeakIntensity(TKinetics::GeneralOrder, {1, 1, 300, 2.5}, 300)));
  EXPECT_EQ(PeakIntensity(TKinetics::FirstOrder, {1, 1, 300}, 0), 0);
  EXPECT_EQ(PeakIntensity(TKinetics::FirstOrder, {1, 1, 300}, 3000), 0);
  EXPECT_DOUBLE_EQ(PeakIntensity(TKinetics::FirstOrder, {1, 1, 300}, 300), 1);
  EXPECT_DOUBLE_EQ(PeakIntensity(TKinetics::FirstOrderApprox, {1, 1, 300}, 300), 1);
  EXPECT_DOUBLE_EQ(PeakIntensity(TKinetics::GeneralOrder, {1, 1, 300, 1.5}, 300), 1);
}

}  // namespace
}  // namespace tsc
