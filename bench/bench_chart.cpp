// Chart1 with a million-point series: merging a second calculation into the first, one repaint
// of two million points, and the chart's picture as PNG and SVG. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstddef>
#include <vector>

#include "ui/chart/ChartImage.h"
#include "ui/chart/TscChart.h"

namespace {

// A peak-shaped curve over 200 K to 400 K, like a TSC curve, n points, first at 200 + offset.
void Curve(std::size_t n, double offset, std::vector<double>& xs, std::vector<double>& ys) {
  xs.resize(n);
  ys.resize(n);
  const double h = 200.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = 200 + offset + h * static_cast<double>(i);
    ys[i] = std::exp(-std::pow((xs[i] - 330) / 30, 2)) * 1e-11;
  }
}

// Two calculations of n points each over 200 K to 400 K, the second's temperatures halfway
// between the first's.
struct TTwoCurves {
  explicit TTwoCurves(std::size_t n) {
    Curve(n, 0, x1, y1);
    Curve(n, 0.5 * 200.0 / static_cast<double>(n), x2, y2);
  }
  std::vector<double> x1, y1, x2, y2;
};

// A sorted million-point batch merged into a million points over the same temperatures.
void BM_MergeSortedBatch(benchmark::State& state) {
  const std::size_t n = 1'000'000;
  const TTwoCurves curves(n);
  // Cleared and refilled, the series keeps its storage: the figure is the merge, not the first
  // touch of fresh pages.
  tsc::TFastLineSeries series;
  for (auto _ : state) {
    state.PauseTiming();
    series.Clear();
    series.AddSortedXY(curves.x1.data(), curves.y1.data(), n);
    state.ResumeTiming();
    series.AddSortedXY(curves.x2.data(), curves.y2.data(), n);
    benchmark::DoNotOptimize(series.XValues().data());
  }
}
BENCHMARK(BM_MergeSortedBatch)->Unit(benchmark::kMillisecond);

// Two calculations of a million points each, the second added point by point over the first,
// as the Calculate command adds them; read back once at the end. Argument 0: a new series each
// time, so the figure includes the first touch of every page; 1: one series cleared each time.
void BM_InterleavePointByPoint(benchmark::State& state) {
  const std::size_t n = 1'000'000;
  const TTwoCurves curves(n);
  tsc::TFastLineSeries reused;
  for (auto _ : state) {
    tsc::TFastLineSeries fresh;
    tsc::TFastLineSeries& series = state.range(0) == 0 ? fresh : reused;
    series.Clear();
    for (std::size_t i = 0; i < n; ++i) series.AddXY(curves.x1[i], curves.y1[i]);
    for (std::size_t i = 0; i < n; ++i) series.AddXY(curves.x2[i], curves.y2[i]);
    benchmark::DoNotOptimize(series.X(n));
  }
}
BENCHMARK(BM_InterleavePointByPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One paint of the chart holding two million points, at the window's size.
void BM_RepaintTwoMillionPoints(benchmark::State& state) {
  const std::size_t n = 1'000'000;
  const TTwoCurves curves(n);
  tsc::TChart chart;
  chart.resize(400, 193);
  chart.Curve().AddSortedXY(curves.x1.data(), curves.y1.data(), n);
  chart.Curve().AddSortedXY(curves.x2.data(), curves.y2.data(), n);
  QImage image(chart.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    chart.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_RepaintTwoMillionPoints)->Unit(benchmark::kMillisecond);

// The picture of a million-point curve at the window's size, as the menu and tsccurve --image make
// it: the drawing (one line per pixel column, as on screen) and the encoding, no file.
void BM_PictureOfAMillionPointCurve(benchmark::State& state) {
  const std::size_t n = 1'000'000;
  std::vector<double> xs, ys;
  Curve(n, 0, xs, ys);
  tsc::TChart chart;
  chart.resize(400, 193);
  chart.Curve().AddSortedXY(xs.data(), ys.data(), n);
  const auto format = state.range(0) == 0 ? tsc::TImageFormat::Png : tsc::TImageFormat::Svg;
  state.SetLabel(state.range(0) == 0 ? "PNG" : "SVG");
  for (auto _ : state) {
    const QByteArray bytes = tsc::ChartImageBytes(chart, format);
    benchmark::DoNotOptimize(bytes.constData());
  }
}
BENCHMARK(BM_PictureOfAMillionPointCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
