// QScintilla (QsciScintilla from Debian's libqscintilla2-qt6) set up as the result list Memo1 is:
// its font and size, shown, word wrap at the widget width, no margins, UTF-8, undo collected for the
// user's edits. Measured on the result list's hard cases, each step followed by a paint (grab()) so
// that layout and wrapping are part of the figure:
//   - a single line of 1 MiB and of 64 MiB without spaces: open, a keystroke in its middle, a paste
//     of a 1 MiB line there;
//   - a calculated list of 1,000,001 and 10,000,001 lines: filling it in blocks, opening its saved
//     file, then a keystroke, a paste of a line, a delete of a million lines and its undo in the
//     middle of the longer one;
//   - open then save: whether the bytes come back, through Scintilla's bytes and through text().
// "added_MB" counters are the resident memory (/proc/self/statm) that a step added.
// The 64 MiB line and the ten million wrapped lines take minutes: run one case at a time, e.g.
// --benchmark_filter='BM_OpenLongLine/MiB:1/'.
// `bench_qscintilla --pictures DIR` writes instead DIR/memo1.png (the window's list after the
// default 計算), DIR/qscintilla.png (the same text in the QScintilla box) and
// DIR/qscintilla_shift_jis.png (a Shift-JIS line in code page 932).
// Runs with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Memory.h"
#include "calc/ResultText.h"
#include "calc/TscCalculator.h"
#include "ui/Controls.h"
#include "ui/Unit1.h"
#include "ui/memo/Memo.h"

namespace {

using Sci = QsciScintillaBase;

// Memo1's place in the window.
constexpr int kMemoWidth = 297;
constexpr int kMemoHeight = 209;

using tsc::bench::ResidentMegabytes;

// wrap false leaves the lines unwrapped: not the list's look, but it shows what the wrapping
// costs.
std::unique_ptr<QsciScintilla> ShownEditor(bool wrap = true) {
  auto editor = std::make_unique<QsciScintilla>();
  editor->setUtf8(true);
  // Scintilla takes the font's point size only: a font sized in pixels, as the list's is, shows
  // at about one pixel. The same height in points, at the screen's resolution:
  QFont font = tsc::JapaneseGothicFont(tsc::kWindowFontPixels);
  font.setPointSizeF(tsc::kWindowFontPixels * 72.0 / editor->logicalDpiY());
  editor->setFont(font);
  editor->setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  for (int margin = 0; margin < 5; ++margin) editor->setMarginWidth(margin, 0);
  editor->SendScintilla(Sci::SCI_SETHSCROLLBAR, 0L);
  editor->resize(kMemoWidth, kMemoHeight);
  editor->show();
  return editor;
}

// Scintilla leaves part of its work to the event loop (the scroll bars, wrapping beyond the shown
// lines, in slices): one round of it, then the paint.
// Boxes that the runs of one benchmark share, closed before the application ends.
std::map<std::string, std::unique_ptr<QsciScintilla>> keptEditors;

void Paint(QsciScintilla& editor) {
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(editor.grab());
}

long Length(const QsciScintilla& editor) { return editor.SendScintilla(Sci::SCI_GETLENGTH); }

// Appends bytes as they are, NULs and invalid sequences included.
void AppendBytes(QsciScintilla& editor, std::string_view bytes) {
  editor.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
}

// Open: the bytes replace the text, and the undo history starts empty after them.
void OpenBytes(QsciScintilla& editor, std::string_view bytes) {
  editor.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
  editor.SendScintilla(Sci::SCI_CLEARALL);
  AppendBytes(editor, bytes);
  editor.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1L);
  editor.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
}

// Save: the document's bytes.
std::string SavedBytes(const QsciScintilla& editor) {
  std::string bytes(static_cast<std::size_t>(Length(editor)) + 1, '\0');
  editor.SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
  bytes.pop_back();
  return bytes;
}

void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(to, &press);
}
void Keystroke(QsciScintilla& editor) { Key(&editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); }
void Paste(QsciScintilla& editor) { Key(&editor, Qt::Key_V, Qt::ControlModifier); }

// ---- A single line without spaces ----

std::string LongLine(long mebibytes) { return std::string(static_cast<std::size_t>(mebibytes) << 20, 'x'); }

// Open of `bytes` and the paint that shows them, in a fresh box each time; "added_MB" is the most
// memory one open added.
void MeasureOpen(benchmark::State& state, const std::string& bytes, bool wrap) {
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = ShownEditor(wrap);
    Paint(*editor);
    const double before = ResidentMegabytes();
    state.ResumeTiming();
    OpenBytes(*editor, bytes);
    Paint(*editor);
    state.PauseTiming();
    added = std::max(added, ResidentMegabytes() - before);
    if (Length(*editor) != static_cast<long>(bytes.size())) state.SkipWithError("bytes lost");
    editor.reset();
    state.ResumeTiming();
  }
  state.counters["added_MB"] = added;
}

// Open of the line and the paint that shows it.
void BM_OpenLongLine(benchmark::State& state) { MeasureOpen(state, LongLine(state.range(0)), true); }
// 8 MiB shows how the time grows.
BENCHMARK(BM_OpenLongLine)->ArgName("MiB")->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

// In the opened line, with the caret at its middle: one keystroke or the paste of a 1 MiB line,
// each with its paint, and undone outside the timing.
enum TLineEdit { kLineKeystroke, kLinePaste };
void BM_EditLongLine(benchmark::State& state) {
  std::unique_ptr<QsciScintilla>& editor = keptEditors["line" + std::to_string(state.range(0))];
  if (!editor) {
    editor = ShownEditor();
    OpenBytes(*editor, LongLine(state.range(0)));
    Paint(*editor);
  }
  const long length = Length(*editor);
  const bool paste = state.range(1) == kLinePaste;
  QApplication::clipboard()->setText(QString(1 << 20, u'p'));
  const double before = ResidentMegabytes();
  for (auto _ : state) {
    state.PauseTiming();
    editor->SendScintilla(Sci::SCI_GOTOPOS, length / 2);
    state.ResumeTiming();
    if (paste) Paste(*editor);
    else Keystroke(*editor);
    Paint(*editor);
    state.PauseTiming();
    if (Length(*editor) != length + (paste ? 1 << 20 : 1)) state.SkipWithError("the edit was not made");
    editor->SendScintilla(Sci::SCI_UNDO);
    state.ResumeTiming();
  }
  state.counters["added_MB"] = ResidentMegabytes() - before;
}
BENCHMARK(BM_EditLongLine)
    ->ArgNames({"MiB", "keystroke|paste1MiB"})
    ->ArgsProduct({{1, 64}, {kLineKeystroke, kLinePaste}})
    ->Unit(benchmark::kMillisecond);

// ---- A calculated list ----

// The default calculation on a finer grid: Interval 0.0002 gives 1,000,001 points, 0.00002 gives
// 10,000,001.
std::vector<tsc::TCurvePoint> CalculatedPoints(std::size_t lines) {
  tsc::TTscParameters p;
  p.Interval = lines > 1'000'001 ? 0.00002 : 0.0002;
  std::vector<tsc::TCurvePoint> points;
  tsc::TTscCalculator calculator;
  calculator.OnStart = [&points](std::size_t n) { points.reserve(n); };
  calculator.OnPoint = [&points](const tsc::TCurvePoint& point) { points.push_back(point); };
  calculator.Calculate(p);
  return points;
}

// The points' result lines, each followed by CR LF, put into the box in the calculation's blocks
// of 65,536 points, as the window fills its list; then one paint. The text is the program's, so
// the undo history does not take it.
void FillList(QsciScintilla& editor, const std::vector<tsc::TCurvePoint>& points) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<char> text(kBlock * (tsc::kMaxResultLineLength + 2));
  editor.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0L);
  for (std::size_t first = 0; first < points.size(); first += kBlock) {
    std::size_t used = 0;
    for (std::size_t i = first; i < std::min(points.size(), first + kBlock); ++i) {
      used += tsc::WriteResultLine(points[i], '.', text.data() + used);
      text[used++] = '\r';
      text[used++] = '\n';
    }
    AppendBytes(editor, {text.data(), used});
  }
  editor.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1L);
  Paint(editor);
}

// Lines to the end: making their texts, putting them in, the paint. Also without wrapping, since
// Scintilla lays out every wrapped line as it is put in.
void BM_FillList(benchmark::State& state) {
  const std::vector<tsc::TCurvePoint> points = CalculatedPoints(static_cast<std::size_t>(state.range(0)));
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = ShownEditor(state.range(1) != 0);
    Paint(*editor);
    const double before = ResidentMegabytes();
    state.ResumeTiming();
    FillList(*editor, points);
    state.PauseTiming();
    added = std::max(added, ResidentMegabytes() - before);
    // The box's last line is the empty one after the last CR LF.
    if (editor->lines() != static_cast<int>(points.size()) + 1) state.SkipWithError("lines lost");
    editor.reset();
    state.ResumeTiming();
  }
  state.counters["added_MB"] = added;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillList)
    ->ArgNames({"lines", "wrap"})
    ->ArgsProduct({{1'000'001, 10'000'001}, {1, 0}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The bytes of the file Save writes after such a calculation.
std::string CalculatedFile(std::size_t lines) {
  const std::vector<tsc::TCurvePoint> points = CalculatedPoints(lines);
  std::string bytes(points.size() * (tsc::kMaxResultLineLength + 2), '\0');
  std::size_t used = 0;
  for (const tsc::TCurvePoint& point : points) {
    used += tsc::WriteResultLine(point, '.', bytes.data() + used);
    bytes[used++] = '\r';
    bytes[used++] = '\n';
  }
  bytes.resize(used);
  bytes.shrink_to_fit();
  return bytes;
}

// Open of that file: its bytes put in with one call, then the paint. "file_MB" is the file's
// size, to set "added_MB" against.
void BM_OpenCalculatedFile(benchmark::State& state) {
  const std::string bytes = CalculatedFile(static_cast<std::size_t>(state.range(0)));
  MeasureOpen(state, bytes, state.range(1) != 0);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenCalculatedFile)
    ->ArgNames({"lines", "wrap"})
    ->ArgsProduct({{1'000'001, 10'000'001}, {1, 0}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// One edit in the middle of a calculated list of 10,000,001 lines, with its paint. The list is
// put in as Open does (in blocks it takes Scintilla minutes even unwrapped). Each
// iteration's edit is undone before the next, outside the timing (for undo: the delete is made
// outside it). "list_MB" is the memory of the filled box, "added_MB" what the edits added to it.
// Also without wrapping (see BM_FillList).
enum TListEdit { kKeystroke, kPasteLine, kDeleteMillionLines, kUndo };
void BM_EditTenMillionLines(benchmark::State& state) {
  static std::map<long, double> listMegabytes;
  const bool wrap = state.range(1) != 0;
  std::unique_ptr<QsciScintilla>& editor = keptEditors[wrap ? "list" : "unwrapped list"];
  if (!editor) {
    const std::string bytes = CalculatedFile(10'000'001);
    const double before = ResidentMegabytes();
    editor = ShownEditor(wrap);
    OpenBytes(*editor, bytes);
    Paint(*editor);
    listMegabytes[wrap] = ResidentMegabytes() - before;
  }
  const auto at = [&editor](long line, long column) {
    return editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) + column;
  };
  QApplication::clipboard()->setText(QStringLiteral("330.0           1.23456789012345E-11\r\n"));
  const long length = Length(*editor);
  const auto edit = static_cast<TListEdit>(state.range(0));
  const double start = ResidentMegabytes();
  for (auto _ : state) {
    state.PauseTiming();
    if (edit == kDeleteMillionLines || edit == kUndo) {
      editor->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(at(4'500'000, 3)), at(5'500'000, 7));
    } else {
      editor->SendScintilla(Sci::SCI_GOTOPOS, at(5'000'000, 3));
    }
    if (edit == kUndo) Key(editor.get(), Qt::Key_Delete);
    state.ResumeTiming();
    switch (edit) {
      case kKeystroke: Keystroke(*editor); break;
      case kPasteLine: Paste(*editor); break;
      case kDeleteMillionLines: Key(editor.get(), Qt::Key_Delete); break;
      case kUndo: editor->SendScintilla(Sci::SCI_UNDO); break;
    }
    Paint(*editor);
    state.PauseTiming();
    if (edit != kUndo) {
      if (Length(*editor) == length) state.SkipWithError("the edit was not made");
      editor->SendScintilla(Sci::SCI_UNDO);
    }
    if (Length(*editor) != length) state.SkipWithError("undo did not give the list back");
    state.ResumeTiming();
  }
  state.counters["list_MB"] = listMegabytes[wrap];
  state.counters["added_MB"] = ResidentMegabytes() - start;
}
BENCHMARK(BM_EditTenMillionLines)
    ->ArgNames({"keystroke|paste|delete1M|undo", "wrap"})
    ->ArgsProduct({{kKeystroke, kPasteLine, kDeleteMillionLines, kUndo}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// ---- Open then save ----

struct TFileBytes {
  const char* name;
  std::string_view bytes;
  int codePage;
};
constexpr int kShiftJis = 932;
const TFileBytes kFiles[] = {
    {"latin1_cafe", "caf\xE9\r\n", Sci::SC_CP_UTF8},
    // "日本語" in Shift-JIS, read in code page 932.
    {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA\r\n", kShiftJis},
    {"utf8_bom", "\xEF\xBB\xBF" "200.0\r\n", Sci::SC_CP_UTF8},
    {"u2029", "a\xE2\x80\xA9" "b\r\n", Sci::SC_CP_UTF8},
    {"noncharacter_fdd0", "a\xEF\xB7\x90" "b\r\n", Sci::SC_CP_UTF8},
    {"mixed_invalid", "\x80\xFF\xC3(\xED\xA0\x80" "ok\r\n", Sci::SC_CP_UTF8},
    {"lone_cr_lf", "a\rb\nc\r\n", Sci::SC_CP_UTF8},
    {"nul", std::string_view("a\0b\r\n", 5), Sci::SC_CP_UTF8},
};

// Opens the bytes and reads them back two ways: "bytes_kept" through Scintilla's own bytes,
// "text_kept" through the QString calls text() and setText() that QsciScintilla offers.
void BM_OpenSaveBytes(benchmark::State& state) {
  const TFileBytes& file = kFiles[state.range(0)];
  state.SetLabel(file.name);
  auto editor = ShownEditor();
  editor->SendScintilla(Sci::SCI_SETCODEPAGE, file.codePage);
  bool bytesKept = true;
  bool textKept = true;
  for (auto _ : state) {
    OpenBytes(*editor, file.bytes);
    Paint(*editor);
    bytesKept = SavedBytes(*editor) == file.bytes;
    editor->setText(editor->text());
    textKept = SavedBytes(*editor) == file.bytes;
  }
  state.counters["bytes_kept"] = bytesKept;
  state.counters["text_kept"] = textKept;
}
BENCHMARK(BM_OpenSaveBytes)->DenseRange(0, std::size(kFiles) - 1)->Iterations(1);

// ---- Pictures ----

// The window's list after the default 計算, and the QScintilla box with the same text, scrolled
// to its end as the list is; and the QScintilla box with the Shift-JIS file in code page 932.
int WritePictures(const QString& folder) {
  tsc::TForm1 form;
  form.show();
  form.Button1Click();
  auto editor = ShownEditor();
  OpenBytes(*editor, form.Memo1->Text());
  editor->SendScintilla(Sci::SCI_DOCUMENTEND);
  auto shiftJis = ShownEditor();
  shiftJis->SendScintilla(Sci::SCI_SETCODEPAGE, kShiftJis);
  OpenBytes(*shiftJis, kFiles[1].bytes);
  QCoreApplication::processEvents();  // Scintilla's scroll bars
  const auto save = [&folder](QWidget& widget, const char* name) {
    return widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
  };
  const bool written = save(*form.Memo1, "memo1.png") && save(*editor, "qscintilla.png") &&
                       save(*shiftJis, "qscintilla_shift_jis.png");
  if (!written) std::fprintf(stderr, "bench_qscintilla: cannot write the pictures in %s\n", qPrintable(folder));
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--pictures") == 0) return WritePictures(QString::fromLocal8Bit(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  keptEditors.clear();
  benchmark::Shutdown();
  return 0;
}
