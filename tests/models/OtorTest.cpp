#include "models/Otor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <boost/numeric/odeint/integrate/integrate_times.hpp>
#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <gtest/gtest.h>

#include "ModelData.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

// The traps of reference_models.py: N 1e10 cm⁻³, E 1 eV, s 1e12 /s, heated at 1 K/s from 300 K.
constexpr THeatingRamp kRamp{1.0, 300.0};
TOtorTrap Trap(double R, double n0 = 1e10) { return {n0, 1e10, 1.0, 1e12, R}; }

// The closed form on both branches, at and next to R = 1 and near first order, against mpmath's
// Lambert W (checked there against a root of the separated equation).
TEST(Otor, MatchesMpmath) {
  const auto rows = test::ReadTable("otor.txt");
  ASSERT_EQ(rows.size(), 135u);
  for (const auto& r : rows) {
    const double R = std::stod(r[0]), n0 = std::stod(r[1]), T = std::stod(r[2]), want = std::stod(r[3]);
    SCOPED_TRACE("R " + r[0] + " n0 " + r[1] + " T " + r[2]);
    EXPECT_NEAR(OtorIntensity(Trap(R, n0), kRamp, T), want, 1e-10 * want);
  }
}

// The quasi-equilibrium equation dn/dT = -(s/β) e^(-E/kT) n²/(RN + (1-R)n) integrated by
// Dormand–Prince at a relative tolerance of 1e-12: the closed form agrees to the solver's tolerance.
TEST(Otor, MatchesTheNumericalSolution) {
  namespace odeint = boost::numeric::odeint;
  for (double R : {0.2, 0.9, 1.5}) {
    SCOPED_TRACE(R);
    const TOtorTrap trap = Trap(R);
    auto rhs = [&](const std::vector<double>& n, std::vector<double>& dn, double T) {
      dn[0] = -trap.s / kRamp.beta * Boltzmann(trap.E, T) * n[0] * n[0] / (R * trap.N + (1 - R) * n[0]);
    };
    std::vector<double> temperatures, occupancy, n{trap.n0};
    for (double T = 300; T <= 480; T += 5) temperatures.push_back(T);
    auto stepper = odeint::make_dense_output(1e-6, 1e-12, odeint::runge_kutta_dopri5<std::vector<double>>());
    odeint::integrate_times(stepper, rhs, n, temperatures.begin(), temperatures.end(), 1e-3,
                            [&](const std::vector<double>& s, double) { occupancy.push_back(s[0]); });
    for (std::size_t i = 0; i < temperatures.size(); ++i)
      EXPECT_NEAR(OtorOccupancy(trap, kRamp, temperatures[i]), occupancy[i], 1e-9 * occupancy[i] + 1e-3)
          << "T " << temperatures[i];
  }
}

// Through R = 1 the curve is continuous: a step of 1e-12 in R moves I by a like part, on either side
// and between the series and the closed form (|1-R| = 1e-6 is where they meet).
TEST(Otor, ContinuousThroughROne) {
  for (double T : {360.0, 390.0, 430.0}) {
    for (double R : {1 - 1e-6, 1.0, 1 + 1e-6}) {
      const double I = OtorIntensity(Trap(R), kRamp, T);
      for (double d : {-1e-12, 1e-12})
        EXPECT_NEAR(OtorIntensity(Trap(R + d), kRamp, T), I, 1e-10 * I) << "R " << R << " T " << T;
    }
  }
}

// Large arguments: a long retrapping-free tail (R 1e-9), a strongly retrapping trap (R 1e6) and a
// nearly empty one stay finite and non-negative, and parameters out of range give NaN.
TEST(Otor, EdgesAndRefusals) {
  for (double R : {0.0, 1e-9, 1e6})
    for (double T : {300.0, 420.0, 900.0, 3000.0}) {
      const double I = OtorIntensity(Trap(R), kRamp, T);
      EXPECT_TRUE(std::isfinite(I) && I >= 0) << R << " " << T << " " << I;
    }
  EXPECT_EQ(OtorIntensity(Trap(0.5), kRamp, 250), 0);
  EXPECT_TRUE(std::isnan(OtorIntensity(Trap(-0.1), kRamp, 400)));
  EXPECT_TRUE(std::isnan(OtorIntensity(Trap(0.5, 2e10), kRamp, 400)));  // n0 > N
  EXPECT_TRUE(std::isnan(OtorIntensity(Trap(0.5), {0, 300}, 400)));
  EXPECT_TRUE(std::isnan(OtorIntensity(Trap(0.5), kRamp, NAN)));
  EXPECT_TRUE(std::isnan(LambertWm1OfLog(0.5)));
  // W0(e^L) and W₋₁(-e^-L) by Newton beyond the doubles join Boost's values at L = 700: across it
  // they move as dW/dL = W/(1+W) says.
  const double w = LambertW0OfLog(700), p = -LambertWm1OfLog(700);
  EXPECT_NEAR(LambertW0OfLog(700.001) - LambertW0OfLog(699.999), 0.002 * w / (1 + w), 1e-9);
  EXPECT_NEAR(LambertWm1OfLog(700.001) - LambertWm1OfLog(699.999), -0.002 * p / (p - 1), 1e-9);
  EXPECT_NEAR(w + std::log(w), 700, 1e-12);
  EXPECT_NEAR(p - std::log(p), 700, 1e-12);
}

// The gradient a fit uses: each derivative against a plain central difference at a wider step.
TEST(Otor, GradientMatchesDifferences) {
  for (double R : {0.0, 0.3, 1.0, 2.0}) {
    const TOtorTrap trap = Trap(R, 0.8e10);
    const double T = 385;
    const TOtorValue v = OtorIntensityGradient(trap, kRamp, T);
    auto at = [&](int p, double step) {
      TOtorTrap t = trap;
      double* field[] = {&t.n0, &t.E, &t.s, &t.R};
      *field[p] += step;
      return OtorIntensity(t, kRamp, T);
    };
    const double steps[] = {1e6, 1e-6, 1e6, 1e-5};
    for (int p = 0; p < kOtorParameterCount; ++p) {
      const double h = steps[p];
      const double d = (p == kOtorR && R == 0) ? (at(p, h) - at(p, 0)) / h : (at(p, h) - at(p, -h)) / (2 * h);
      EXPECT_NEAR(v.gradient[p], d, 1e-4 * std::abs(d) + 1e-9) << "R " << R << " parameter " << p;
    }
  }
}

}  // namespace
}  // namespace tsc::models
