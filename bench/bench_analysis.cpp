// The analyses of measured curves on curves of 10^5 points (250 to 550 K): each method should take
// well under a second. The series methods run on five such curves. The joint fit runs on four curves
// (0.3 to 3 K/s) of four peaks each, 1001 points from 250 to 550 K and 1 % noise: under 0.2 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/Bucci.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/JointFit.h"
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

// Four first-order traps peaking near 320, 370, 420 and 470 K at 1 K/s, at four heating rates, each
// curve with Gaussian noise of 1 % of its maximum (seeded).
struct TJointBench {
  std::vector<TJointTrap> traps;
  std::vector<TSeriesCurve> series;
};

const TJointBench& JointSeries() {
  static const TJointBench bench = [] {
    TJointBench b;
    const double E[] = {0.8, 0.95, 1.1, 1.25}, Tm[] = {320, 370, 420, 470};
    for (int p = 0; p < 4; ++p) {
      const double x = E[p] / (kCodataBoltzmannEv * Tm[p]);
      b.traps.push_back({E[p], x / Tm[p] * std::exp(x)});  // s from the peak condition at 1 K/s
    }
    std::mt19937_64 random(1);
    for (const double beta : {0.3, 1.0, 2.0, 3.0}) {
      std::vector<TCurvePoint> points(1001);
      double top = 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const double T = 250 + 0.3 * static_cast<double>(i);
        double I = 0;
        for (const TJointTrap& t : b.traps) {
          const double x = t.E / (kCodataBoltzmannEv * T);
          I += t.s * std::exp(-x - t.s / beta * T * std::exp(-x) * ScaledExpIntegral(2, x));
        }
        points[i] = {T, I};
        top = std::max(top, I);
      }
      std::normal_distribution<double> noise(0, 0.01 * top);
      for (TCurvePoint& p : points) p.I += noise(random);
      b.series.push_back({"", beta, {}, points, {}});
    }
    return b;
  }();
  return bench;
}

// From traps off by 3 % in E and a factor 10 in s.
void BM_JointFit(benchmark::State& state) {
  TJointFitOptions options;
  for (const TJointTrap& t : JointSeries().traps) options.peaks.push_back({t.E * 1.03, t.s * 10});
  double worst = 0;  // the largest |E - true E| over the peaks, meV
  for (auto _ : state) {
    const TJointFitResult r = JointFit(JointSeries().series, options);
    if (!r.fitted || !r.converged) state.SkipWithError("the joint fit did not converge");
    for (std::size_t p = 0; p < r.peaks.size(); ++p)
      worst = std::max(worst, 1e3 * std::abs(r.peaks[p].E.value - JointSeries().traps[p].E));
    benchmark::DoNotOptimize(r);
  }
  state.counters["max_dE_meV"] = worst;
}
BENCHMARK(BM_JointFit)->Unit(benchmark::kMillisecond);

// From the single fit of each curve (FitGlowCurve's several starts per curve), for comparison.
void BM_JointFitFromSingleFits(benchmark::State& state) {
  TJointFitOptions options;
  options.peakCount = 4;
  for (auto _ : state) benchmark::DoNotOptimize(JointFit(JointSeries().series, options));
}
BENCHMARK(BM_JointFitFromSingleFits)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
