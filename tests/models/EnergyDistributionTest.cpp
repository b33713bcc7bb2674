#include "models/EnergyDistribution.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ModelData.h"

namespace tsc::models {
namespace {

constexpr double kBeta = 1, kT0 = 300;

TEnergyDistribution Of(const std::vector<std::string>& r) {
  return {r[0] == "gauss" ? TEnergyDensity::Gaussian : TEnergyDensity::Exponential, 1e10, std::stod(r[1]),
          std::stod(r[2]), 1e12};
}

// Gaussian (σ 0.05 and 0.15 eV) and exponential (w 0.05 eV) distributions, and width 0 (the
// first-order curve), against mpmath's quadrature over E; within 1e-8 of each curve's largest row.
TEST(EnergyDistribution, MatchesMpmath) {
  const auto rows = test::ReadTable("distribution.txt");
  ASSERT_EQ(rows.size(), 114u);
  std::map<std::string, double> top;
  for (const auto& r : rows) top[r[0] + r[2]] = std::max(top[r[0] + r[2]], std::stod(r[4]));
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0] + " width " + r[2] + " T " + r[3]);
    EXPECT_NEAR(DistributionIntensity(Of(r), kBeta, kT0, std::stod(r[3])), std::stod(r[4]), 1e-8 * top[r[0] + r[2]]);
  }
}

// A vanishing width reproduces the first-order curve through the quadrature itself (not the width-0
// shortcut): σ = w = 1e-5 eV against the width-0 rows, within 1e-6 of the peak.
TEST(EnergyDistribution, VanishingWidthIsFirstOrder) {
  const auto rows = test::ReadTable("distribution.txt");
  double top = 0;
  for (const auto& r : rows)
    if (r[2] == "0") top = std::max(top, std::stod(r[4]));
  for (const auto& r : rows) {
    if (r[2] != "0") continue;
    const double T = std::stod(r[3]), want = std::stod(r[4]);
    const TEnergyDistribution gauss{TEnergyDensity::Gaussian, 1e10, 1.0, 1e-5, 1e12};
    EXPECT_NEAR(DistributionIntensity(gauss, kBeta, kT0, T), want, 1e-6 * top) << T;
    // The exponential density's mean is E0 + w: centred the same way it converges too.
    const TEnergyDistribution expo{TEnergyDensity::Exponential, 1e10, 1.0 - 1e-7, 1e-7, 1e12};
    EXPECT_NEAR(DistributionIntensity(expo, kBeta, kT0, T), want, 1e-6 * top) << T;
  }
}

// The gradient (integrals of the density's and kernel's derivatives, or differences for a very narrow
// density) against central differences of the curve; out of range gives NaN.
TEST(EnergyDistribution, GradientAndRefusals) {
  for (const TEnergyDistribution& d : {TEnergyDistribution{TEnergyDensity::Gaussian, 1e10, 1.0, 0.08, 1e12},
                                       TEnergyDistribution{TEnergyDensity::Exponential, 1e10, 0.9, 0.04, 1e12},
                                       TEnergyDistribution{TEnergyDensity::Gaussian, 1e10, 1.0, 2e-4, 1e12}}) {
    for (double T : {360.0, 400.0, 430.0}) {
      SCOPED_TRACE(std::to_string(d.width) + " T " + std::to_string(T));
      const TDistributionValue v = DistributionIntensityGradient(d, kBeta, kT0, T);
      auto at = [&](double dE0, double dw, double ds) {
        return DistributionIntensity({d.density, d.n0, d.E0 + dE0, d.width + dw, d.s + ds}, kBeta, kT0, T);
      };
      const double hw = std::min(1e-5, d.width / 4);
      const double dE0 = (at(1e-5, 0, 0) - at(-1e-5, 0, 0)) / 2e-5;
      const double dw = (at(0, hw, 0) - at(0, -hw, 0)) / (2 * hw);
      const double ds = (at(0, 0, 1e6) - at(0, 0, -1e6)) / 2e6;
      const double scale = v.I / 0.01;  // a change of 0.01 eV in E0 or the width moves I by about I
      EXPECT_NEAR(v.gradient[0], v.I / 1e10, 1e-12 * v.I / 1e10);
      // The plain difference itself is off by about h² f'''/6, some 1e-5 of f' at the tail.
      EXPECT_NEAR(v.gradient[1], dE0, 1e-4 * std::abs(dE0) + 1e-8 * scale);
      EXPECT_NEAR(v.gradient[2], dw, 1e-4 * std::abs(dw) + 1e-6 * scale);
      EXPECT_NEAR(v.gradient[3], ds, 1e-6 * std::abs(ds) + 1e-12 * v.I);
    }
  }
  EXPECT_TRUE(std::isnan(DistributionIntensity({TEnergyDensity::Gaussian, 1, 1, -0.1, 1e12}, 1, 300, 400)));
  EXPECT_TRUE(std::isnan(DistributionIntensity({TEnergyDensity::Gaussian, 1, 1, 0.1, 1e12}, 0, 300, 400)));
  EXPECT_EQ(DistributionIntensity({TEnergyDensity::Exponential, 1, 1, 0.1, 1e12}, 1, 300, 200), 0);
}

}  // namespace
}  // namespace tsc::models
