#include "models/RateEquations.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "ModelData.h"
#include "calc/PhysicalConstants.h"
#include "models/Otor.h"
#include "models/TemperatureIntegral.h"

namespace tsc::models {
namespace {

// One trap as reference_models.py has it (N = n0 = 1e10 cm⁻³, E 1 eV, s 1e12 /s), heated from
// 300 K to 480 K at 1 K/s; recombination fast (A_m m = 1e8 /s at the start).
TRateModel OneTrap(double retrapping, bool quasi = false) {
  TRateModel m;
  m.traps = {{1e10, 1e10, 1.0, 1e12, retrapping}};
  m.recombination = 1e-2;
  m.cell = {100, 0, 300, 1000, 0.5};
  m.heating.T0 = 300;
  EXPECT_EQ(m.heating.AddRamp(480, 1), "");
  m.quasiEquilibrium = quasi;
  return m;
}

struct TFirstOrderRows {
  std::vector<double> T, I;
  double top = 0;
};
TFirstOrderRows FirstOrderRows() {
  TFirstOrderRows rows;
  for (const auto& r : test::ReadTable("distribution.txt"))
    if (r[2] == "0") {
      rows.T.push_back(std::stod(r[3])), rows.I.push_back(std::stod(r[4]));
      rows.top = std::max(rows.top, rows.I.back());
    }
  return rows;
}

// Without retrapping and with fast recombination the luminescence is the first-order curve (mpmath)
// within 1e-5 of its peak, the current is q μ F A times it times the free electrons' lifetime
// 1/(A_m m), and the charge is conserved to the solver's tolerance; the full system and the
// quasi-equilibrium agree. A full deep trap (1e12 cm⁻³, no capture) keeps m and so the lifetime
// nearly constant (A_m m = 1e8 /s), so that the current has the glow peak's shape.
TEST(RateEquations, SlowRetrappingIsFirstOrder) {
  const TFirstOrderRows want = FirstOrderRows();
  ASSERT_EQ(want.T.size(), 90u);
  std::vector<double> times;
  for (double T : want.T) times.push_back(T - 300);
  for (bool quasi : {false, true}) {
    SCOPED_TRACE(quasi ? "quasi-equilibrium" : "full");
    TRateModel model = OneTrap(0, quasi);
    model.deep = {1e12, 1e12, 0};
    model.recombination = 1e-4;
    const TSimulation sim = Simulate(model, times);
    ASSERT_EQ(sim.error, "");
    ASSERT_EQ(sim.T.size(), want.T.size());
    const double qmuFA = kCodataElementaryCharge * 100 * 1000 * 0.5;
    double topCurrent = 0;
    for (std::size_t i = 0; i < want.T.size(); ++i)
      topCurrent = std::max(topCurrent, qmuFA * want.I[i] / (model.recombination * sim.m[i]));
    for (std::size_t i = 0; i < want.T.size(); ++i) {
      EXPECT_NEAR(sim.T[i], want.T[i], 1e-9);
      EXPECT_NEAR(sim.luminescence[i], want.I[i], 1e-5 * want.top) << "T " << want.T[i];
      const double lifetime = 1 / (model.recombination * sim.m[i]);
      EXPECT_NEAR(sim.current[i], qmuFA * want.I[i] * lifetime, 1e-5 * topCurrent) << "T " << want.T[i];
    }
    EXPECT_LT(sim.chargeError, quasi ? 1e-7 : 1e-12);
  }
}

// Retrapping at R = A_n/A_m = 0.2, 0.9, 1.5: the full system's luminescence is the OTOR closed
// form (which matches mpmath) within 1e-5 of its peak.
TEST(RateEquations, OtorCaseMatchesClosedForm) {
  for (double R : {0.2, 0.9, 1.5}) {
    SCOPED_TRACE(R);
    const TRateModel model = OneTrap(R * 1e-2);
    const std::vector<double> times = EvenTimes(model.heating, 181);
    const TSimulation sim = Simulate(model, times);
    ASSERT_EQ(sim.error, "");
    double top = 0;
    std::vector<double> want;
    for (double T : sim.T) {
      want.push_back(OtorIntensity({1e10, 1e10, 1.0, 1e12, R}, {1, 300}, T));
      top = std::max(top, want.back());
    }
    // From the second point: the free electrons start at 0 and reach equilibrium within 1/(A_m m).
    for (std::size_t i = 1; i < want.size(); ++i)
      EXPECT_NEAR(sim.luminescence[i], want[i], 1e-5 * top) << "T " << sim.T[i];
    EXPECT_LT(sim.chargeError, 1e-12);
  }
}

// Partial heating: a ramp to 370 K, cooling to 300 K, a hold, and the ramp to 480 K, with two traps
// and a filled deep trap. Without retrapping each trap empties by first order whatever the program,
// n = n0 exp(-∫ s exp(-E/kT(t)) dt), the integral over a ramp (F(T1) - F(T0))/|β| and over a hold
// exp(-E/kT) t: the occupancies follow it at every point, and the charge balances.
TEST(RateEquations, ProgramOfRampsHoldsAndCooling) {
  TRateModel model = OneTrap(0);
  model.traps.push_back({5e9, 2e9, 0.9, 1e11, 0});
  model.deep = {1e10, 1e9, 0};
  model.heating = {};
  model.heating.T0 = 300;
  ASSERT_EQ(model.heating.AddRamp(370, 1), "");
  ASSERT_EQ(model.heating.AddRamp(300, 2), "");
  ASSERT_EQ(model.heating.AddHold(50), "");
  ASSERT_EQ(model.heating.AddRamp(480, 1), "");
  const double cooled = 70 + 35, held = cooled + 50;
  const std::vector<double> times = {0, 70, cooled, held, held + 100, held + 180};
  const TSimulation sim = Simulate(model, times);
  ASSERT_EQ(sim.error, "");
  const double wantT[] = {300, 370, 300, 300, 400, 480};
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(sim.T[i], wantT[i], 1e-9);
  for (std::size_t j = 0; j < 2; ++j) {
    const TTrapLevel& trap = model.traps[j];
    auto F = [&](double T) { return TemperatureIntegral(trap.E, T); };
    const double up = F(370) - F(300), hold = Boltzmann(trap.E, 300) * 50;
    const double released[] = {0, up, up + up / 2, up + up / 2 + hold, up * 1.5 + hold + F(400) - F(300),
                               up * 1.5 + hold + F(480) - F(300)};
    for (std::size_t i = 0; i < times.size(); ++i) {
      const double want = trap.n0 * std::exp(-trap.s * released[i]);
      EXPECT_NEAR(sim.n[j][i], want, 1e-6 * trap.n0) << "trap " << j << " point " << i;
    }
  }
  EXPECT_LT(sim.chargeError, 1e-12);
}

TEST(RateEquations, RefusesBadModelsAndTimes) {
  TRateModel model = OneTrap(0);
  EXPECT_NE(Simulate(model, std::vector<double>{0, 200}).error, "");   // beyond the program's 180 s
  EXPECT_NE(Simulate(model, std::vector<double>{10, 5}).error, "");    // out of order
  EXPECT_NE(Simulate(model, std::vector<double>{NAN}).error, "");
  model.traps[0].n0 = 2e10;
  EXPECT_NE(CheckModel(model), "");
  model = OneTrap(0);
  model.recombination = 0;
  EXPECT_NE(CheckModel(model), "");
  model = OneTrap(0);
  model.traps.clear();
  EXPECT_NE(Simulate(model, std::vector<double>{0}).error, "");
  model = OneTrap(0);
  model.traps[0].n0 = 0;
  EXPECT_NE(Simulate(model, std::vector<double>{0}).error, "");  // no charge at all
}

}  // namespace
}  // namespace tsc::models
