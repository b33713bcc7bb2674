// The analyses of measured curves on curves of 10^5 points (250 to 550 K): each method should take
// well under a second. The series methods run on five such curves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/Bucci.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/PartialHeating.h"
#include "analysis/ReleasedCharge.h"
#include "analysis/ThermalSampling.h"
#include "fit/ExpIntegral.h"

namespace {

using namespace tsc;

constexpr std::size_t kPoints = 100000;

// A first-order peak (E eV, s 1/s, β K/s), after heating to stopT: I = s e^{-x} exp(-ρ(T) - ρ(stopT)),
// ρ(T) = (s/β) T e^{-x} (e^x E2(x)), x = E/kT.
std::vector<TCurvePoint> Curve(double E, double s, double beta, double stopT = 0) {
  auto rho = [&](double T) {
    const double x = E / (kCodataBoltzmannEv * T);
    return s / beta * T * std::exp(-x) * ScaledExpIntegral(2, x);
  };
  const double kept = stopT > 0 ? rho(stopT) : 0;
  std::vector<TCurvePoint> points(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double T = 250 + 300.0 * static_cast<double>(i) / (kPoints - 1);
    points[i] = {T, s * std::exp(-E / (kCodataBoltzmannEv * T) - rho(T) - kept)};
  }
  return points;
}

const std::vector<TCurvePoint>& OneCurve() {
  static const auto curve = Curve(1.0, 1e12, 1.0);
  return curve;
}

void BM_InitialRise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(InitialRise(OneCurve()));
}
BENCHMARK(BM_InitialRise)->Unit(benchmark::kMillisecond);

void BM_BucciPlot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BucciPlot(OneCurve()));
}
BENCHMARK(BM_BucciPlot)->Unit(benchmark::kMillisecond);

void BM_ReleasedCharge(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReleasedCharge(OneCurve(), {1.0, 1e-4, {}}));
}
BENCHMARK(BM_ReleasedCharge)->Unit(benchmark::kMillisecond);

void BM_HeatingRateMethod(benchmark::State& state) {
  std::vector<TSeriesCurve> series;
  for (const double beta : {0.5, 1.0, 2.0, 4.0, 8.0}) series.push_back({"", beta, {}, Curve(1.0, 1e12, beta), {}});
  for (auto _ : state) benchmark::DoNotOptimize(HeatingRateMethod(series));
}
BENCHMARK(BM_HeatingRateMethod)->Unit(benchmark::kMillisecond);

void BM_PartialHeating(benchmark::State& state) {
  std::vector<TSeriesCurve> series;
  for (const double stop : {300.0, 320.0, 340.0, 360.0, 370.0}) series.push_back({"", 1.0, stop, Curve(1.0, 1e12, 1.0, stop), {}});
  for (auto _ : state) benchmark::DoNotOptimize(PartialHeating(series));
}
BENCHMARK(BM_PartialHeating)->Unit(benchmark::kMillisecond);

void BM_ThermalSampling(benchmark::State& state) {
  std::vector<TSeriesCurve> series;
  for (const double E : {0.8, 0.9, 1.0, 1.1, 1.2}) {
    series.push_back({"", 1.0, {}, Curve(E, std::exp(E / (kCodataBoltzmannEv * 350)), 1.0), {}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(ThermalSampling(series));
}
BENCHMARK(BM_ThermalSampling)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
