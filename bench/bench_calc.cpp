// Per-point cost of the computation alone and with its result lines, on the grid of Interval
// 0.0002 from 200 to 400 K (about a million points); and what the peak report adds to a
// million-point curve whose peak lies inside the range; a 1,000-value sweep on one core and on all.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "calc/CurveWriters.h"
#include "calc/PeakAnalysis.h"
#include "calc/ResultText.h"
#include "calc/Sweep.h"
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

// Only the length of each line, as counting a long list's characters needs it.
void BM_ResultLineLength(benchmark::State& state) {
  double t = 200;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tsc::ResultLineLength({t, 7.05071036073662e-21 * t}));
    t += 0.0002;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResultLineLength);

// Et 0.5 eV peaks at 284.8 K, inside the range. Tend 400 K keeps the last value an ordinary number;
// Tend 500 K lets it reach 0, so the traps still filled are summed again point by point.
tsc::TTscParameters PeakedGrid(double tend) {
  tsc::TTscParameters p;
  p.Et = 0.5;
  p.Tend = tend;
  p.Interval = (tend - p.To) / 1'000'000;
  return p;
}

// The curve gathered as tsccurve gathers it before a report: the base the report is measured against.
void BM_ComputePoints(benchmark::State& state) {
  const tsc::TTscParameters p = PeakedGrid(static_cast<double>(state.range(0)));
  std::vector<tsc::TCurvePoint> points;
  tsc::TTscCalculator calculator;
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) { points.push_back(point); };
  for (auto _ : state) {
    points.clear();
    calculator.Calculate(p);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(BM_ComputePoints)->Arg(400)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PeakReport(benchmark::State& state) {
  const tsc::TTscParameters p = PeakedGrid(static_cast<double>(state.range(0)));
  std::vector<tsc::TCurvePoint> points;
  tsc::TTscCalculator calculator;
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) { points.push_back(point); };
  calculator.Calculate(p);
  for (auto _ : state) {
    const tsc::TPeakReport report = tsc::AnalyzePeak(points, p);
    benchmark::DoNotOptimize(tsc::PeakReportText(report, tsc::TNumberFormat()).size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(BM_PeakReport)->Arg(400)->Arg(500)->Unit(benchmark::kMillisecond);

// A sweep of 1,000 values of Et (0.3 to 1.299 eV) over 10,001 points each, with the report of every
// curve: on one thread (Arg 1) and on every core (Arg 0). Real time, since the work is on threads.
void BM_Sweep1000(benchmark::State& state) {
  tsc::TTscParameters base;
  base.Interval = 0.02;
  const tsc::TSweep sweep = tsc::ParseSweep("Et=0.3:1.299:0.001", tsc::TNumberFormat());
  for (auto _ : state) {
    const tsc::TSweepResult result = tsc::ComputeSweep(base, sweep, static_cast<unsigned>(state.range(0)), tsc::TNumberFormat());
    benchmark::DoNotOptimize(result.rows.data());
  }
  state.counters["threads"] = static_cast<double>(state.range(0) != 0 ? state.range(0) : std::thread::hardware_concurrency());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sweep.values.size()));
}
BENCHMARK(BM_Sweep1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
