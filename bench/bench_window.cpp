// End-to-end timing of the window's commands, off-screen, with the real window shown and painted.
//
//   bench_window calculate POINTS   click 計算 on a grid of about POINTS points (200 to 400 K) and
//                                   wait until the list, the chart and the peak box show it all
//   bench_window save POINTS        the same, then time ファイル保存 of the list to a temporary file
//   bench_window open POINTS        the same save, then CLEAR, then time ファイルを開く of that file
//   bench_window compute            the computation alone, per point, before and after Qt painted
//   bench_window openfile PATH      time ファイルを開く of an existing file in a fresh window, with the
//                                   memory it added to the window after start-up
//   bench_window paste              pastes into the focused Edit1 and times each step to its box or
//                                   repaint: 3,000,001 characters (refused), the longest text an
//                                   entry takes, a key typed into it, then 計算 with it
//
// Prints one line: what was measured, milliseconds, and the process's peak resident memory.
// Run each case in its own process (bench/window_bench.sh) so that peak memory means that case.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/Memory.h"
#include "calc/ResultText.h"
#include "calc/TscCalculator.h"
#include "ui/Unit1.h"
#include "ui/UserDialogs.h"

namespace {

// Answers the file dialogs with names queued in advance and keeps the stop boxes' texts, so the
// commands run without a person; anything else is shown by the real dialogs.
class BenchDialogs : public tsc::TQtUserDialogs {
 public:
  std::deque<QString> answers;
  std::vector<QString> boxes;

  bool Execute(tsc::TFileDialog& dialog, QWidget*) override {
    if (answers.empty()) return false;
    dialog.FileName = answers.front();
    answers.pop_front();
    return true;
  }
  void ShowStopBox(QWidget*, const QString& text, const QString&) override { boxes.push_back(text); }
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

using tsc::bench::ResidentMegabytes;

// Nanoseconds per point of one fine calculation with an empty receiver.
double ComputeNanosecondsPerPoint() {
  tsc::TTscCalculator calculator;
  std::size_t points = 0;
  calculator.OnPoint = [&](const tsc::TCurvePoint&) { ++points; };
  tsc::TTscParameters p;
  p.Interval = 0.0002;
  QElapsedTimer clock;
  clock.start();
  calculator.Calculate(p);
  return static_cast<double>(clock.nsecsElapsed()) / static_cast<double>(points);
}

// Puts BenchDialogs in for the window's own; the window keeps them.
BenchDialogs* AnswerWithBenchDialogs(tsc::TForm1& form) {
  auto dialogs = std::make_unique<BenchDialogs>();
  BenchDialogs* answering = dialogs.get();
  form.SetUserDialogs(std::move(dialogs));
  return answering;
}

void ShowAndPaint(tsc::TForm1& form) {
  form.show();
  QApplication::processEvents();
  form.grab();  // paints every control, the chart included
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window calculate|save|open POINTS | compute | paste | openfile PATH\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "compute") {
    const double before = ComputeNanosecondsPerPoint();
    QApplication app(argc, argv);
    tsc::TForm1 form;
    ShowAndPaint(form);
    form.Button1->click();
    form.grab();
    const double after = ComputeNanosecondsPerPoint();
    std::printf("compute: %.1f ns/point before Qt painted, %.1f ns/point after\n", before, after);
    return 0;
  }

  if (mode == "paste") {
    QApplication app(argc, argv);
    tsc::TForm1 form;
    BenchDialogs* fake = AnswerWithBenchDialogs(form);
    ShowAndPaint(form);
    QApplication::setActiveWindow(&form);
    form.Edit1->setFocus();
    QElapsedTimer clock;
    // One step: the action, the events it posted (a refusal's box), and the repaint of the window.
    const auto time = [&](const char* what, const std::function<void()>& action) {
      const std::size_t boxes = fake->boxes.size();
      clock.start();
      action();
      QApplication::processEvents();
      form.grab();
      std::printf("%s: %.1f ms, %zu box, entry of %lld characters\n", what,
                  static_cast<double>(clock.nsecsElapsed()) / 1e6, fake->boxes.size() - boxes,
                  static_cast<long long>(form.Edit1->text().size()));
    };
    // The text goes on the clipboard before the clock starts: Ctrl+V over the whole entry.
    const auto paste = [&] {
      form.Edit1->selectAll();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
      QApplication::sendEvent(form.Edit1, &press);
    };
    QApplication::clipboard()->setText(QString(3'000'001, u'1'));
    time("paste of 3000001 characters", paste);
    QApplication::clipboard()->setText(QString(tsc::TEdit::kMaxTextLength, u'1'));
    time("paste of the longest entry", paste);
    time("key typed into the full entry", [&] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
      QApplication::sendEvent(form.Edit1, &press);
    });
    time("計算 with the full entry", [&] { form.Button1->click(); });
    return 0;
  }

  if (mode == "openfile" && argc > 2) {
    QApplication app(argc, argv);
    tsc::TForm1 form;
    BenchDialogs* fake = AnswerWithBenchDialogs(form);
    ShowAndPaint(form);
    struct stat file {};
    ::stat(argv[2], &file);
    const double before = ResidentMegabytes();
    fake->answers.push_back(QString::fromLocal8Bit(argv[2]));
    QElapsedTimer clock;
    clock.start();
    form.Button4->click();
    QApplication::processEvents();
    form.grab();
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double fileMb = static_cast<double>(file.st_size) / (1024.0 * 1024.0);
    const double added = PeakMegabytes() - before;
    std::printf("open file of %.1f MB, %zu lines: %.1f ms, peak memory added %.0f MB (%.2f times the file)\n",
                fileMb, form.Memo1->LineCount(), openMs, added, added / fileMb);
    return fake->boxes.empty() ? 0 : 1;
  }
  const long points = argc > 2 ? std::atol(argv[2]) : 1001;
  QApplication app(argc, argv);
  tsc::TForm1 form;
  BenchDialogs* fake = AnswerWithBenchDialogs(form);
  ShowAndPaint(form);
  form.Edit8->setText(QString::fromStdString(tsc::ValueText(200.0 / static_cast<double>(points - 1))));

  QElapsedTimer clock;
  clock.start();
  form.Button1->click();
  QApplication::processEvents();
  form.grab();
  const double calculateMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const std::size_t lines = form.Memo1->LineCount();
  if (!fake->boxes.empty()) {
    std::fprintf(stderr, "unexpected box: %s\n", fake->boxes.front().toStdString().c_str());
    return 1;
  }
  if (mode == "calculate") {
    std::printf("calculate %zu points: %.1f ms, peak %.0f MB\n", lines, calculateMs, PeakMegabytes());
    return 0;
  }

  QTemporaryDir folder;
  fake->answers.push_back(folder.filePath("data.txt"));
  clock.restart();
  form.Button3->click();
  const double saveMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (mode == "save") {
    std::printf("save %zu lines: %.1f ms (calculate %.1f ms), peak %.0f MB\n", lines, saveMs,
                calculateMs, PeakMegabytes());
    return fake->boxes.empty() ? 0 : 1;
  }

  form.Button2->click();
  fake->answers.push_back(folder.filePath("data.txt"));
  clock.restart();
  form.Button4->click();
  QApplication::processEvents();
  form.grab();
  const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  std::printf("open %zu lines: %.1f ms, peak %.0f MB\n", form.Memo1->LineCount(), openMs,
              PeakMegabytes());
  return fake->boxes.empty() && form.Memo1->LineCount() == lines ? 0 : 1;
}
