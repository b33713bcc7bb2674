// Memo1 with long lists: appending a calculation's points, making the text for Save, painting a
// scrolled view, editing a list of 10,000,001 lines (each edit with the repaint that shows it, and
// the memory it adds), and opening and editing a single line of 64 MiB.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "bench/Memory.h"
#include "ui/Controls.h"
#include "ui/memo/Memo.h"
#include "ui/memo/MemoView.h"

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
  QScrollBar* bar = memo->verticalScrollBar();
  int row = 0;
  for (auto _ : state) {
    row = (row + 7'654'321) % bar->maximum();
    bar->setValue(row);
    benchmark::DoNotOptimize(memo->viewport()->grab());
  }
}
BENCHMARK(BM_PaintScrolled)->Unit(benchmark::kMicrosecond);

using tsc::bench::ResidentMegabytes;

void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(to, &press);
}

// One edit of a calculated list of 10,000,001 lines, in its middle, and the repaint that shows
// it. Each iteration's edit is undone before the next, outside the timing. "added_MB" is the
// memory the edits added to the list's, with their undo steps kept; "list_MB" the list's own.
enum TEdit { kKeystroke, kPasteLine, kDeleteMillionLines, kUndo, kComposition };
void BM_EditTenMillionLines(benchmark::State& state) {
  static const double before = ResidentMegabytes();
  static std::unique_ptr<tsc::TMemo> memo = ShownMemo(10'000'001);
  static const double withList = ResidentMegabytes();
  tsc::TMemoView* view = memo.get();
  QApplication::clipboard()->setText(QStringLiteral("330.0           1.23456789012345E-11\n"));
  const auto edit = static_cast<TEdit>(state.range(0));
  const double start = ResidentMegabytes();
  for (auto _ : state) {
    state.PauseTiming();
    if (edit == kDeleteMillionLines || edit == kUndo) view->SetSelection({4'500'000, 3}, {5'500'000, 7});
    else view->SetSelection({5'000'000, 3}, {5'000'000, 3});
    if (edit == kUndo) Key(view, Qt::Key_Delete);
    state.ResumeTiming();
    switch (edit) {
      case kKeystroke: Key(view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); break;
      case kPasteLine: Key(view, Qt::Key_V, Qt::ControlModifier); break;
      case kDeleteMillionLines: Key(view, Qt::Key_Delete); break;
      case kUndo: view->Undo(); break;
      case kComposition: {
        // An input method's composition shown, then committed.
        QInputMethodEvent compose(QStringLiteral("おんど"), {});
        QCoreApplication::sendEvent(view, &compose);
        benchmark::DoNotOptimize(view->viewport()->grab());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("温度"));
        QCoreApplication::sendEvent(view, &commit);
        break;
      }
    }
    benchmark::DoNotOptimize(view->viewport()->grab());
    state.PauseTiming();
    if (edit != kUndo) view->Undo();
    state.ResumeTiming();
  }
  if (memo->LineCount() != 10'000'001) state.SkipWithError("a line was lost");
  state.counters["list_MB"] = withList - before;
  state.counters["added_MB"] = ResidentMegabytes() - start;
}
BENCHMARK(BM_EditTenMillionLines)
    ->ArgName("keystroke|paste|delete1M|undo|compose")
    ->DenseRange(kKeystroke, kComposition)
    ->Unit(benchmark::kMillisecond);

// A single line of 64 MiB without spaces: its opening (the text set and the first paint), then one
// keystroke in its middle with the repaint, and the paste of a 1 MiB line into it (each undone
// outside the timing). "added_MB" is the memory the opened line added.
void BM_LongLine(benchmark::State& state) {
  const int what = static_cast<int>(state.range(0));
  auto memo = ShownMemo(std::vector<tsc::TCurvePoint>{});
  if (what == 0) {
    for (auto _ : state) {
      state.PauseTiming();
      std::string text(std::size_t{64} << 20, 'x');
      memo->Clear();
      const double before = ResidentMegabytes();
      state.ResumeTiming();
      memo->SetText(std::move(text));
      benchmark::DoNotOptimize(memo->viewport()->grab());
      state.counters["added_MB"] = ResidentMegabytes() - before;
    }
    return;
  }
  memo->SetText(std::string(std::size_t{64} << 20, 'x'));
  QApplication::clipboard()->setText(QString(1 << 20, u'p'));
  const std::size_t middle = memo->Lines().RowCount() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    memo->SetSelection({middle, 100}, {middle, 100});
    state.ResumeTiming();
    if (what == 2) Key(memo.get(), Qt::Key_V, Qt::ControlModifier);
    else Key(memo.get(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    benchmark::DoNotOptimize(memo->viewport()->grab());
    state.PauseTiming();
    memo->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LongLine)->ArgName("open|keystroke|paste1MiB")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The memory of Undo: 1,000 one-character deletions at scattered places (each its own undo step,
// the caret moved between them), kept, in a calculated list of 10,000,001 lines and in a 64 MiB
// line. "list_MB" is the list's own memory, "undo_pct" what the 1,000 steps added to it, in
// percent; each step should cost what it changed, so well under 10 %.
void BM_UndoMemory(benchmark::State& state) {
  const bool longLine = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentMegabytes();
    std::unique_ptr<tsc::TMemo> memo = longLine ? ShownMemo(std::vector<tsc::TCurvePoint>{}) : ShownMemo(10'000'001);
    if (longLine) memo->SetText(std::string(std::size_t{64} << 20, 'x'));
    benchmark::DoNotOptimize(memo->viewport()->grab());
    const double withList = ResidentMegabytes();
    const std::size_t rows = memo->Lines().RowCount();
    state.ResumeTiming();
    std::uint64_t place = 12345;
    for (int i = 0; i < 1000; ++i) {
      place = place * 6364136223846793005u + 1442695040888963407u;
      const std::size_t row = static_cast<std::size_t>((place >> 33) % (rows - 1));
      memo->SetSelection({row, 5}, {row, 5});
      Key(memo.get(), Qt::Key_Delete);
    }
    state.PauseTiming();
    if (!memo->CanUndo()) state.SkipWithError("no undo steps");
    state.counters["list_MB"] = withList - before;
    state.counters["undo_pct"] = 100.0 * (ResidentMegabytes() - withList) / (withList - before);
    memo.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoMemory)->ArgName("10M_lines|64MiB_line")->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a screen reader asks of a calculated list of 10,000,001 lines, each call with the caret
// in the middle: the first question after the calculation (counting every line's characters
// once: "first", one iteration), the caret's offset, the screen line at it, 100 characters from
// it, and the caret's offset after a keystroke there (only the edited rows are counted again);
// and the first question in a single line of 64 MiB.
void BM_Accessible(benchmark::State& state) {
  enum { kFirst, kCaret, kLineAt, kText100, kAfterEdit, kFirst64MiB, kWord64MiB, kSentence64MiB };
  const int what = static_cast<int>(state.range(0));
  if (what == kWord64MiB || what == kSentence64MiB) {
    // Words of a long line of prose, with the caret in the middle, as a screen reader reads on.
    static std::unique_ptr<tsc::TMemo> memo = [] {
      auto m = ShownMemo(0);
      std::string prose;
      while (prose.size() < (std::size_t{64} << 20)) prose += "The current rises and falls as the trap empties. ";
      m->SetText(prose);
      return m;
    }();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo.get())->textInterface();
    const int middle = text->characterCount() / 2;
    const auto type = what == kWord64MiB ? QAccessible::WordBoundary : QAccessible::SentenceBoundary;
    for (auto _ : state) {
      int start = 0;
      int end = 0;
      benchmark::DoNotOptimize(text->textAtOffset(middle, type, &start, &end));
    }
    return;
  }
  if (what == kFirst || what == kFirst64MiB) {
    for (auto _ : state) {
      state.PauseTiming();
      std::unique_ptr<tsc::TMemo> memo = ShownMemo(what == kFirst ? 10'000'001 : 0);
      if (what == kFirst64MiB) memo->SetText(std::string(std::size_t{64} << 20, 'x'));
      QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo.get())->textInterface();
      state.ResumeTiming();
      benchmark::DoNotOptimize(text->characterCount());
      state.PauseTiming();
      memo.reset();
      state.ResumeTiming();
    }
    return;
  }
  static std::unique_ptr<tsc::TMemo> memo = ShownMemo(10'000'001);
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo.get())->textInterface();
  memo->SetSelection({5'000'000, 3}, {5'000'000, 3});
  const int middle = text->cursorPosition();
  for (auto _ : state) {
    if (what == kAfterEdit) {
      state.PauseTiming();
      Key(memo.get(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      state.ResumeTiming();
    }
    int start = 0;
    int end = 0;
    switch (what) {
      case kCaret: case kAfterEdit: benchmark::DoNotOptimize(text->cursorPosition()); break;
      case kLineAt: benchmark::DoNotOptimize(text->textAtOffset(middle, QAccessible::LineBoundary, &start, &end)); break;
      case kText100: benchmark::DoNotOptimize(text->text(middle, middle + 100)); break;
    }
    if (what == kAfterEdit) {
      state.PauseTiming();
      memo->Undo();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Accessible)->ArgName("first|caret|line_at|text100|after_edit")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Accessible)->ArgName("first_10M|.|.|.|.|first_64MiB")->Arg(0)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Accessible)->ArgName(".|.|.|.|.|.|word_64MiB|sentence_64MiB")->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
