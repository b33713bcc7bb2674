// Memo1 with long lists: appending a calculation's points, making the text for Save, painting a
// scrolled view, and the one-time move into the editor on the first edit. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "ui/Controls.h"
#include "ui/Memo.h"
#include "ui/MemoView.h"

namespace {

// A peak-shaped curve over 200 K to 400 K with values of full precision, as a fine calculation
// gives them.
std::vector<tsc::TCurvePoint> Curve(std::size_t n) {
  std::vector<tsc::TCurvePoint> points(n);
  const double h = 200.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 200 + h * static_cast<double>(i);
    points[i] = {t, std::exp(-std::pow((t - 330) / 30, 2)) * 1.2345678901234e-11};
  }
  return points;
}

// A memo of Memo1's size and font, shown, with the points appended in the calculation's blocks.
std::unique_ptr<tsc::TMemo> ShownMemo(const std::vector<tsc::TCurvePoint>& points) {
  auto memo = std::make_unique<tsc::TMemo>();
  memo->setFont(tsc::JapaneseGothicFont(tsc::kWindowFontPixels));
  memo->resize(297, 209);
  memo->show();
  const std::size_t n = points.size();
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (std::size_t i = 0; i < n; i += kBlock) {
    memo->AppendResultLines({points.begin() + static_cast<std::ptrdiff_t>(i),
                             points.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + kBlock))},
                            '.');
  }
  return memo;
}

std::unique_ptr<tsc::TMemo> ShownMemo(std::size_t n) { return ShownMemo(Curve(n)); }

void BM_AppendResultLines(benchmark::State& state) {
  const std::vector<tsc::TCurvePoint> points = Curve(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto memo = ShownMemo(points);
    benchmark::DoNotOptimize(memo->LineCount());
    state.PauseTiming();
    memo.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendResultLines)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
  auto memo = ShownMemo(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(memo->Text().size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Text)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& state) {
  auto memo = ShownMemo(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t bytes = 0;
    memo->WriteText([&bytes](std::string_view piece) { bytes += piece.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteText)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// One paint of the view scrolled to another place in ten million rows.
void BM_PaintScrolled(benchmark::State& state) {
  auto memo = ShownMemo(10'000'000);
  QScrollBar* bar = memo->View()->verticalScrollBar();
  int row = 0;
  for (auto _ : state) {
    row = (row + 7'654'321) % bar->maximum();
    bar->setValue(row);
    benchmark::DoNotOptimize(memo->View()->viewport()->grab());
  }
}
BENCHMARK(BM_PaintScrolled)->Unit(benchmark::kMicrosecond);

// The first edit of a list: its move into the editor, per line.
void BM_MakeEditable(benchmark::State& state) {
  const std::vector<tsc::TCurvePoint> points = Curve(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto memo = ShownMemo(points);
    state.ResumeTiming();
    benchmark::DoNotOptimize(memo->MakeEditable());
    state.PauseTiming();
    memo.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MakeEditable)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
