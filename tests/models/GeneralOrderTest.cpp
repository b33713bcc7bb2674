#include "models/GeneralOrder.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ModelData.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

// The exact general-order peak in (Im, E, Tm, b), b = 1 to 2.5, against mpmath (the temperature
// integral by quadrature, s/β from the peak condition, the maximum checked at Tm).
TEST(GeneralOrder, MatchesMpmath) {
  const auto rows = test::ReadTable("general_order.txt");
  ASSERT_EQ(rows.size(), 35u);
  for (const auto& r : rows) {
    const TGeneralOrderPeak peak{std::stod(r[0]), std::stod(r[1]), std::stod(r[2]), std::stod(r[3])};
    const double T = std::stod(r[4]), want = std::stod(r[5]);
    SCOPED_TRACE("b " + r[3] + " E " + r[1] + " T " + r[4]);
    EXPECT_NEAR(GeneralOrderPeakIntensity(peak, T), want, 1e-10 * peak.Im);
    // The same curve from the trap it stands for, heated from 0 K at 2 K/s.
    const TGeneralOrderTrap trap = GeneralOrderTrapOf(peak, 2.0);
    EXPECT_NEAR(GeneralOrderIntensity(trap, 2.0, 0, T), want, 1e-10 * peak.Im);
  }
}

// The Kitis (1998) form as the fit has it, here with the CODATA k: its largest deviation from the
// exact curve over [Tm/2, 3Tm/2], relative to Im, as mpmath finds it.
double Kitis(const TGeneralOrderPeak& p, double T) {
  const double c = p.E / BoltzmannEv(), u = c * (1 / p.Tm - 1 / T), d = 2 * T / c, dm = 2 * p.Tm / c;
  const double r2 = (T / p.Tm) * (T / p.Tm);
  if (p.b == 1) return p.Im * std::exp(1 + u - r2 * std::exp(u) * (1 - d) - dm);
  const double W = (p.b - 1) * (1 - d) * r2 * std::exp(u) + 1 + (p.b - 1) * dm;
  return p.Im * std::pow(p.b, p.b / (p.b - 1)) * std::exp(u) * std::pow(W, -p.b / (p.b - 1));
}

TEST(GeneralOrder, KitisDeviationMatchesMpmath) {
  const auto rows = test::ReadTable("kitis_deviation.txt");
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    const TGeneralOrderPeak peak{std::stod(r[0]), std::stod(r[1]), std::stod(r[2]), std::stod(r[3])};
    SCOPED_TRACE("b " + r[3] + " E " + r[1]);
    const TDeviation d = MaxRelativeDeviation(peak, [&](double T) { return Kitis(peak, T); });
    EXPECT_NEAR(d.maximum, std::stod(r[4]), 1e-8);
    EXPECT_GT(d.T, peak.Tm / 2);
    EXPECT_LT(d.T, 1.5 * peak.Tm);
  }
  // The curve against itself deviates by nothing; at given temperatures only those count.
  const TGeneralOrderPeak peak{1, 1, 400, 1.5};
  EXPECT_EQ(MaxRelativeDeviation(peak, [&](double T) { return GeneralOrderPeakIntensity(peak, T); }).maximum, 0);
  const double at[] = {400};
  EXPECT_EQ(MaxRelativeDeviation(peak, [](double) { return 1.0; }, at).maximum, 0);
}

// b → 1 joins first order continuously; the gradient matches wide differences; out of range is NaN.
TEST(GeneralOrder, OrderOneLimitGradientAndRefusals) {
  const TGeneralOrderPeak one{100, 1.1, 420, 1}, near{100, 1.1, 420, 1 + 1e-9};
  for (double T : {380.0, 420.0, 450.0})
    EXPECT_NEAR(GeneralOrderPeakIntensity(near, T), GeneralOrderPeakIntensity(one, T), 1e-6);
  for (double b : {1.0, 1.7, 3.0}) {
    const TGeneralOrderPeak p{100, 1.1, 420, b};
    const TPeakValue v = GeneralOrderPeakGradient(p, 430);
    const double hE = 1e-5, hT = 1e-3;
    const double dE = (GeneralOrderPeakIntensity({100, 1.1 + hE, 420, b}, 430) -
                       GeneralOrderPeakIntensity({100, 1.1 - hE, 420, b}, 430)) / (2 * hE);
    const double dT = (GeneralOrderPeakIntensity({100, 1.1, 420 + hT, b}, 430) -
                       GeneralOrderPeakIntensity({100, 1.1, 420 - hT, b}, 430)) / (2 * hT);
    EXPECT_NEAR(v.gradient[0], v.I / 100, 1e-15);
    EXPECT_NEAR(v.gradient[1], dE, 1e-5 * std::abs(dE));
    EXPECT_NEAR(v.gradient[2], dT, 1e-5 * std::abs(dT));
    EXPECT_TRUE(std::isfinite(v.gradient[3]));
  }
  EXPECT_TRUE(std::isnan(GeneralOrderPeakIntensity({1, 1, 400, 0.5}, 400)));
  EXPECT_TRUE(std::isnan(GeneralOrderPeakIntensity({1, -1, 400, 1.5}, 400)));
  EXPECT_TRUE(std::isnan(GeneralOrderIntensity({1, 1, 1e12, 2}, 0, 0, 400)));
  EXPECT_EQ(GeneralOrderPeakIntensity({1, 1, 400, 2}, 0), 0);
  EXPECT_EQ(GeneralOrderPeakIntensity({1, 3, 400, 2}, 20), 0);  // E/kT far beyond the doubles
}

}  // namespace
}  // namespace tsc::models
