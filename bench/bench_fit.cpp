// The fit of measured glow curves: reading a million-row file, and fits from automatic starts of
// one peak, four overlapping peaks (256 points) and nine general-order peaks (512 points, from
// approximate peak temperatures), each
// with 1 % Gaussian noise of the maximum, and the automatic count of five peaks on a measured-like
// curve; one peak of each kinetics of models/ (OTOR, general order exactly, Gaussian and
// exponential densities of E) on 256 points, and one evaluation of the Gaussian density's curve
// with its derivatives. Targets on the development machine (2 cores): four peaks under 20 ms, nine
// peaks under 0.5 s, the automatic count of five under 0.1 s, the Gaussian density's fit under 1 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Memory.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<double> WithNoise(std::vector<double> I, double relative, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> normal;
  double top = 0;
  for (double v : I) top = std::max(top, v);
  for (double& v : I) v += relative * top * normal(g);
  return I;
}

void BM_ReadMillionRows(benchmark::State& state) {
  std::string text = "T (K)\tI\n";
  char line[64];
  for (int i = 0; i < 1'000'000; ++i) {
    const double T = 200 + i * 0.0002;
    std::snprintf(line, sizeof line, "%.17g\t%.17g\r\n", T, std::exp(-(T - 300) * (T - 300) / 200));
    text += line;
  }
  for (auto _ : state) {
    const tsc::TMeasuredCurve curve = tsc::ReadMeasuredCurve(text);
    benchmark::DoNotOptimize(curve.T.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMillionRows)->Unit(benchmark::kMillisecond);

void FitReference(benchmark::State& state, const char* name, tsc::TFitOptions options) {
  const tsc::TMeasuredCurve curve = tsc::ReadMeasuredCurve(ReadText(std::string(TSC_FIT_DATA) + "/" + name + ".txt"));
  const std::vector<double> noisy = WithNoise(curve.I, 0.01, 1);
  std::size_t peaks = 0;
  for (auto _ : state) {
    const tsc::TFitResult r = tsc::FitGlowCurve(curve.T, noisy, options);
    peaks = r.peaks.size();
  }
  state.counters["peaks"] = static_cast<double>(peaks);
}

// One peak of a kinetics of models/ (E 1 eV, Tm 390 K, the fourth parameter as given) on 256
// points from 300 to 480 K with 1 % noise, fitted with that kinetics and one peak asked for.
std::vector<double> ModelCurve(tsc::TKinetics kinetics, double shape, std::vector<double>& T) {
  T.clear();
  std::vector<double> I;
  for (int i = 0; i < 256; ++i) {
    T.push_back(300 + 180.0 * i / 255);
    I.push_back(tsc::PeakIntensity(kinetics, {1000, 1.0, 390, shape}, T.back()));
  }
  return WithNoise(I, 0.01, 2);
}

void FitModelPeak(benchmark::State& state, tsc::TKinetics kinetics, double shape) {
  std::vector<double> T;
  const std::vector<double> I = ModelCurve(kinetics, shape, T);
  tsc::TFitOptions options;
  options.kinetics = kinetics;
  options.peakCount = 1;
  double E = 0;
  for (auto _ : state) E = tsc::FitGlowCurve(T, I, options).peaks.at(0).E.value;
  state.counters["E"] = E;
}
BENCHMARK_CAPTURE(FitModelPeak, Otor, tsc::TKinetics::Otor, 0.9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FitModelPeak, GeneralOrderExact, tsc::TKinetics::GeneralOrderExact, 1.6)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FitModelPeak, Gaussian, tsc::TKinetics::GaussianDistribution, 0.05)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FitModelPeak, Exponential, tsc::TKinetics::ExponentialDistribution, 0.04)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The Gaussian density's curve with its four derivatives at 256 points: one step of the search.
void BM_GaussianCurveAndGradient(benchmark::State& state) {
  std::vector<double> T;
  ModelCurve(tsc::TKinetics::GaussianDistribution, 0.05, T);
  std::vector<double> sum(T.size()), columns(4 * T.size());
  double* pointers[4] = {columns.data(), columns.data() + T.size(), columns.data() + 2 * T.size(),
                         columns.data() + 3 * T.size()};
  for (auto _ : state) {
    std::fill(sum.begin(), sum.end(), 0.0);
    tsc::AddPeakCurve(tsc::TKinetics::GaussianDistribution, {1000, 1.0, 390, 0.05}, T, sum, pointers);
    benchmark::DoNotOptimize(sum.data());
  }
}
BENCHMARK(BM_GaussianCurveAndGradient)->Unit(benchmark::kMicrosecond);

void BM_FitOnePeak(benchmark::State& state) { FitReference(state, "one_peak", {}); }
BENCHMARK(BM_FitOnePeak)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitFourPeaks(benchmark::State& state) { FitReference(state, "four_peaks", {}); }
BENCHMARK(BM_FitFourPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitFourPeaksLinearBackground(benchmark::State& state) {
  tsc::TFitOptions options;
  options.background = tsc::TBackground::Linear;
  FitReference(state, "four_peaks_background", options);
}
BENCHMARK(BM_FitFourPeaksLinearBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitNineGeneralOrderPeaks(benchmark::State& state) {
  tsc::TGlowModel model;
  model.kinetics = tsc::TKinetics::GeneralOrder;
  // Tm 320 to 640 K by 40 K, E growing with Tm so that the widths stay alike, b from 1.2 to 1.84.
  for (int k = 0; k < 9; ++k) {
    const double tm = 320.0 + 40 * k;
    model.peaks.push_back({1.0 - 0.05 * k, 0.8 * tm / 320, tm, 1.2 + 0.08 * k});
  }
  std::vector<double> T, I;
  for (int i = 0; i < 512; ++i) {
    T.push_back(270 + i * (700.0 - 270) / 511);
    I.push_back(tsc::ModelIntensity(model, T.back()));
  }
  const std::vector<double> noisy = WithNoise(I, 0.01, 1);
  tsc::TFitOptions options;
  options.kinetics = tsc::TKinetics::GeneralOrder;
  // Approximate temperatures, as a user gives them for a curve this crowded.
  for (int k = 0; k < 9; ++k) options.peakAt.push_back(322.0 + 40 * k - 4 * (k % 2));
  std::size_t peaks = 0;
  for (auto _ : state) {
    const tsc::TFitResult r = tsc::FitGlowCurve(T, noisy, options);
    peaks = r.peaks.size();
  }
  state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(BM_FitNineGeneralOrderPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The automatic count on a measured-like curve: 250 points, a small low-temperature peak in front
// of four larger ones (first order, exact), 1 % noise of the signal plus 0.2 % of the maximum.
void BM_AutomaticCountFivePeaks(benchmark::State& state) {
  tsc::TGlowModel model;
  model.peaks = {{0.1, 0.9, 320}, {1, 1.0, 360}, {0.8, 1.1, 392}, {1, 1.2, 425}, {0.6, 1.3, 460}};
  std::mt19937_64 g(1);
  std::normal_distribution<double> normal;
  std::vector<double> T, I;
  for (int i = 0; i < 250; ++i) {
    T.push_back(280 + i * (500.0 - 280) / 249);
    const double v = tsc::ModelIntensity(model, T.back());
    I.push_back(v + 0.01 * v * normal(g) + 0.002 * normal(g));
  }
  std::size_t peaks = 0;
  for (auto _ : state) {
    const tsc::TFitResult r = tsc::FitGlowCurve(T, I, {});
    peaks = r.peaks.size();
  }
  state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(BM_AutomaticCountFivePeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four overlapping first-order peaks (E 0.8, 1.0, 1.25, 1.5 eV at Tm 320, 350, 385, 420 K) measured
// at state.range(0) points from 280 to 460 K with 1 % Gaussian noise, the count automatic. Targets:
// 10⁵ points under 2 s, 10⁶ under 10 s and 300 MB; "peak_MiB" is the process's peak resident memory
// (VmHWM) after the run, the curve's own arrays included.
void BM_FitFourPeaksLargeCurve(benchmark::State& state) {
  tsc::TGlowModel model;
  model.peaks = {{0.71, 0.8, 320}, {0.52, 1.0, 350}, {0.91, 1.25, 385}, {0.68, 1.5, 420}};
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> T(n), I(n);
  for (std::size_t i = 0; i < n; ++i) {
    T[i] = 280 + 180.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    I[i] = tsc::ModelIntensity(model, T[i]);
  }
  I = WithNoise(I, 0.01, 1);
  std::size_t peaks = 0;
  for (auto _ : state) {
    const tsc::TFitResult r = tsc::FitGlowCurve(T, I, {});
    peaks = r.peaks.size();
  }
  state.counters["peaks"] = static_cast<double>(peaks);
  state.counters["peak_MiB"] = tsc::bench::PeakResidentMegabytes();
}
BENCHMARK(BM_FitFourPeaksLargeCurve)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
