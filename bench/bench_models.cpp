// The models of models/: the rate-equation simulator on three traps over 10^4 output points (target
// under 50 ms), Rosenbrock4 against the explicit Dormand–Prince on the same full system as the free
// electrons' lifetime shortens, and the model curves a fit evaluates (256 points, with gradients).
#include <benchmark/benchmark.h>

#include <vector>

#include "models/EnergyDistribution.h"
#include "models/GeneralOrder.h"
#include "models/Otor.h"
#include "models/RateEquations.h"

namespace {

using namespace tsc::models;

// Three traps (0.8, 1.0, 1.2 eV) with retrapping, a deep trap capturing, heated from 250 K to 550 K
// at 1 K/s; A_m m(0) = 1e8 /s.
TRateModel ThreeTraps() {
  TRateModel m;
  m.traps = {{1e10, 8e9, 0.8, 1e11, 1e-12}, {2e10, 1e10, 1.0, 1e12, 5e-12}, {1e10, 5e9, 1.2, 1e12, 1e-11}};
  m.recombination = 1e-2 / 2.3;
  m.deep = {1e10, 0, 1e-12};
  m.cell = {100, -1.5, 300, 1000, 1};
  m.heating.T0 = 250;
  m.heating.AddRamp(550, 1);
  return m;
}

void BM_ThreeTrapSimulation(benchmark::State& state) {
  TRateModel model = ThreeTraps();
  model.quasiEquilibrium = state.range(0) == 1;
  const std::vector<double> times = EvenTimes(model.heating, 10000);
  std::size_t steps = 0;
  for (auto _ : state) {
    const TSimulation sim = Simulate(model, times);
    steps = sim.steps;
    benchmark::DoNotOptimize(sim.luminescence.data());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.SetLabel(model.quasiEquilibrium ? "quasi-equilibrium, Dormand-Prince" : "full system, Rosenbrock4");
}
BENCHMARK(BM_ThreeTrapSimulation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One trap, no retrapping, A_m m(0) = range(1) /s (the inverse free-electron lifetime): Rosenbrock4's
// steps stay nearly the same while the explicit solver's grow with the stiffness.
void BM_StiffnessSolvers(benchmark::State& state) {
  TRateModel model;
  model.traps = {{1e10, 1e10, 1.0, 1e12, 0}};
  model.recombination = static_cast<double>(state.range(1)) / 1e10;
  model.heating.T0 = 300;
  model.heating.AddRamp(480, 1);
  model.solver = state.range(0) == 0 ? TFullSolver::Rosenbrock4 : TFullSolver::DormandPrince;
  const std::vector<double> times = EvenTimes(model.heating, 181);
  std::size_t steps = 0;
  for (auto _ : state) {
    const TSimulation sim = Simulate(model, times);
    steps = sim.steps;
    benchmark::DoNotOptimize(sim.luminescence.data());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.SetLabel(state.range(0) == 0 ? "Rosenbrock4" : "Dormand-Prince");
}
BENCHMARK(BM_StiffnessSolvers)
    ->ArgsProduct({{0, 1}, {100, 10000, 1000000}})
    ->Unit(benchmark::kMillisecond);

std::vector<double> Grid(double from, double to, int n) {
  std::vector<double> T;
  for (int i = 0; i < n; ++i) T.push_back(from + (to - from) * i / (n - 1));
  return T;
}

void BM_OtorCurveWithGradient(benchmark::State& state) {
  const std::vector<double> T = Grid(320, 460, 256);
  for (auto _ : state)
    for (double t : T) benchmark::DoNotOptimize(OtorIntensityGradient({8e9, 1e10, 1.0, 1e12, 0.4}, {1, 300}, t));
}
BENCHMARK(BM_OtorCurveWithGradient)->Unit(benchmark::kMillisecond);

void BM_GeneralOrderCurveWithGradient(benchmark::State& state) {
  const std::vector<double> T = Grid(320, 460, 256);
  for (auto _ : state)
    for (double t : T) benchmark::DoNotOptimize(GeneralOrderPeakGradient({100, 1.0, 400, 1.6}, t));
}
BENCHMARK(BM_GeneralOrderCurveWithGradient)->Unit(benchmark::kMillisecond);

// What one Levenberg–Marquardt iteration of a Gaussian-distribution fit of one peak costs: the curve
// and its four derivatives on 256 points.
void BM_GaussianCurveWithGradient(benchmark::State& state) {
  const std::vector<double> T = Grid(320, 480, 256);
  const TEnergyDistribution d{TEnergyDensity::Gaussian, 1e10, 1.0, 0.05, 1e12};
  for (auto _ : state)
    for (double t : T) benchmark::DoNotOptimize(DistributionIntensityGradient(d, 1, 300, t));
}
BENCHMARK(BM_GaussianCurveWithGradient)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
