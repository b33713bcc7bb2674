// Per-point cost of the computation alone and with its result lines, on the grid of Interval
// 0.0002 from 200 to 400 K (about a million points).
#include <benchmark/benchmark.h>

#include <vector>

#include "calc/ResultText.h"
#include "calc/TscCalculator.h"

namespace {

tsc::TTscParameters FineGrid() {
  tsc::TTscParameters p;
  p.Interval = 0.0002;
  return p;
}

void BM_Compute(benchmark::State& state) {
  tsc::TTscCalculator calculator;
  std::size_t points = 0;
  double sink = 0;
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) {
    sink += point.I;
    ++points;
  };
  for (auto _ : state) calculator.Calculate(FineGrid());
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(static_cast<int64_t>(points));
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

void BM_ComputeAndResultLines(benchmark::State& state) {
  tsc::TTscCalculator calculator;
  std::vector<char> buffer(64 << 20);
  std::size_t used = 0;
  std::size_t points = 0;
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) {
    used += tsc::WriteResultLine(point, '.', buffer.data() + used);
    buffer[used++] = '\r';
    buffer[used++] = '\n';
    ++points;
  };
  for (auto _ : state) {
    used = 0;
    calculator.Calculate(FineGrid());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(points));
}
BENCHMARK(BM_ComputeAndResultLines)->Unit(benchmark::kMillisecond);

void BM_ResultLine(benchmark::State& state) {
  char line[tsc::kMaxResultLineLength];
  double t = 200;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tsc::WriteResultLine({t, 7.05071036073662e-21 * t}, '.', line));
    t += 0.0002;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResultLine);

}  // namespace

BENCHMARK_MAIN();
