// The window's commands driven through its real buttons, with the dialogs answered by a fake.
#include <QApplication>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "calc/ResultText.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "ui/CalculationFeed.h"
#include "ui/ErrorDisplay.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() - 2;  // before the final CR LF
  return text.substr(text.rfind("\r\n", end - 1) + 2, end - text.rfind("\r\n", end - 1) - 2);
}

class Commands : public FormWithFakeDialogs {
 protected:
  const TFastLineSeries& Series() { return *form.Series1; }
  QString Title() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }
};

TEST_F(Commands, StartState) {
  EXPECT_EQ(form.Memo1->Text(), "\r\n");
  ASSERT_EQ(Series().Count(), 1u);
  EXPECT_EQ(Series().X(0), 0.0);
  EXPECT_EQ(Series().Y(0), 0.0);
  EXPECT_TRUE(form.Edit9->text().isEmpty());
}

TEST_F(Commands, CalculateWithTheDefaults) {
  form.Button1->click();
  EXPECT_TRUE(dialogs->boxes.empty());
  const std::string text = form.Memo1->Text();
  EXPECT_EQ(text, Golden("default_curve.txt"));
  EXPECT_EQ(form.Memo1->LineCount(), 1001u);
  EXPECT_EQ(Series().Count(), 1002u);
  EXPECT_EQ(Series().X(0), 0.0);
  EXPECT_EQ(form.Edit9->text().toStdString(), LastLine(text));
}

TEST_F(Commands, CalculateTwiceKeepsBothCurvesInTheChart) {
  form.Edit8->setText("0.3");
  form.Button1->click();
  form.Edit8->setText("0.2");
  form.Button1->click();
  EXPECT_EQ(form.Memo1->Text(), Golden("default_curve.txt"));
  ASSERT_EQ(Series().Count(), 1u + 667u + 1001u);
  for (std::size_t i = 1; i < Series().Count(); ++i) ASSERT_LE(Series().X(i - 1), Series().X(i));
  EXPECT_EQ(Series().X(1), 200.0);  // both curves start at 200: the first one's point first
  EXPECT_EQ(Series().X(2), 200.0);
}

TEST_F(Commands, ClearEmptiesEverythingAndStartsThePeakOver) {
  form.Edit1->setText("0.5");
  form.Button1->click();
  form.Button2->click();
  EXPECT_EQ(form.Memo1->Text(), "");
  EXPECT_EQ(form.Memo1->LineCount(), 0u);
  EXPECT_EQ(Series().Count(), 0u);
  EXPECT_TRUE(form.Edit9->text().isEmpty());
  // With the maximum started over, a lower curve shows its own peak.
  form.Edit1->setText("0.8");
  form.Button1->click();
  EXPECT_EQ(Series().Count(), 1001u);
  EXPECT_EQ(form.Edit9->text().toStdString(), LastLine(Golden("default_curve.txt")));
}

TEST_F(Commands, AnEntryThatIsNotANumberChangesNothing) {
  for (TEdit* edit : {form.Edit1, form.Edit5, form.Edit8}) {
    const QString before = edit->text();
    edit->setText("abc");
    form.Button1->click();
    edit->setText(before);
  }
  ASSERT_EQ(dialogs->boxes.size(), 3u);
  for (const auto& box : dialogs->boxes) {
    EXPECT_EQ(box.text, QString("'abc' は浮動小数点数ではありません."));
    EXPECT_EQ(box.caption, Title());
  }
  EXPECT_EQ(form.Memo1->Text(), "\r\n");
  EXPECT_EQ(Series().Count(), 1u);
}

TEST_F(Commands, ArithmeticErrorAfterTheListWasEmptied) {
  form.Edit4->setText("0");
  form.Button1->click();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, QString("0 による浮動小数点数除算."));
  EXPECT_EQ(form.Memo1->Text(), "");
  EXPECT_EQ(Series().Count(), 1u);
  EXPECT_TRUE(form.Edit9->text().isEmpty());
}

TEST_F(Commands, AnUnusableIntervalLosesNothing) {
  form.Edit8->setText("0");
  form.Button1->click();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_TRUE(dialogs->boxes[0].text.contains("積分間隔"));
  EXPECT_EQ(form.Memo1->Text(), "\r\n");
}

TEST_F(Commands, OverflowBoxesComeInOrderAndTheCalculationGoesOn) {
  form.Edit1->setText("-20");
  form.Edit5->setText("200.7");
  std::vector<std::size_t> linesAtEachBox;
  dialogs->whileBoxShows = [&] { linesAtEachBox.push_back(form.Memo1->LineCount()); };
  form.Button1->click();
  // I of the first step; then each step's panel ends (the left one reported again).
  EXPECT_EQ(linesAtEachBox, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3, 3}));
  for (const auto& box : dialogs->boxes) {
    EXPECT_EQ(box.text, QString("exp: OVERFLOW error"));
    EXPECT_EQ(box.caption, ProgramFileName(QCoreApplication::applicationFilePath()));
  }
  EXPECT_EQ(form.Memo1->LineCount(), 4u);
  EXPECT_EQ(form.Edit9->text(), QString("200.0           INF"));
}

TEST_F(Commands, CancelEndsTheCalculationSilentlyKeepingWhatWasDelivered) {
  // Rising curves (the values rise at every step): the peak is the last line delivered. With
  // Et 0.5 the curve peaks at 284.8 K, before the cancel.
  const struct {
    const char* name;
    const char* et;
    const char* interval;
    std::size_t cancelAtReport;
    std::size_t lines;
    const char* peak;  // null: the last line
  } cases[] = {
      {"first report", "0.8", "0.02", 1, kPointsPerProgressReport, nullptr},
      {"third report", "0.8", "0.0002", 3, 3 * kPointsPerProgressReport, nullptr},
      {"after the peak", "0.5", "0.02", 5, 5 * kPointsPerProgressReport, "284.8"},
  };
  for (const auto& c : cases) {
    form.Button2->click();
    form.Edit1->setText(c.et);
    form.Edit8->setText(c.interval);
    dialogs->progresses.clear();
    dialogs->cancelAtReport = c.cancelAtReport;
    form.Button1->click();
    EXPECT_TRUE(dialogs->boxes.empty()) << c.name;
    ASSERT_EQ(dialogs->progresses.size(), 1u) << c.name;
    EXPECT_EQ(dialogs->progresses[0].caption, QString("計算しています…"));
    EXPECT_EQ(dialogs->progresses[0].reports.size(), c.cancelAtReport) << c.name;
    EXPECT_EQ(dialogs->progresses[0].reports.back(), static_cast<qint64>(c.lines)) << c.name;
    ASSERT_EQ(form.Memo1->LineCount(), c.lines) << c.name;
    EXPECT_EQ(Series().Count(), c.lines) << c.name;
    const std::string peak = form.Edit9->text().toStdString();
    if (c.peak) {
      EXPECT_EQ(peak.substr(0, 5), c.peak) << c.name;
    } else {
      EXPECT_EQ(peak, LastLine(form.Memo1->Text())) << c.name;
    }
  }
}

// The worker computes ahead of what the window takes: a cancel at a chosen report keeps exactly the
// points taken before it, the running maximum of those alone, and the next 計算 starts clean.
TEST_F(Commands, CancelOfTheWorkerKeepsOnlyWhatTheWindowTook) {
  form.Edit8->setText("0.0002");  // 1,000,001 points, far more than one report's worth
  for (const std::size_t cancelAt : {1u, 2u, 40u}) {
    SCOPED_TRACE(cancelAt);
    form.Button2->click();
    dialogs->progresses.clear();
    dialogs->cancelAtReport = cancelAt;
    form.Button1->click();
    EXPECT_TRUE(dialogs->boxes.empty());
    const std::size_t kept = cancelAt * kPointsPerProgressReport;
    ASSERT_EQ(form.Memo1->LineCount(), kept);
    ASSERT_EQ(Series().Count(), kept);
    // The curve rises over the whole range: its last point kept is the maximum, in the peak box.
    EXPECT_EQ(form.Calculator.Imax, Series().Y(kept - 1));
    EXPECT_EQ(form.Edit9->text().toStdString(), LastLine(form.Memo1->Text()));
  }
  dialogs->cancelAtReport = 0;
  form.Edit8->setText("0.2");
  form.Button2->click();
  form.Button1->click();
  EXPECT_EQ(form.Memo1->Text(), Golden("default_curve.txt"));
  EXPECT_EQ(form.Edit9->text().toStdString(), LastLine(Golden("default_curve.txt")));
}

// The progress box of the real dialogs, timed by a clock the test sets: hidden for the first
// half second, then shown, brought up to date at most every tenth of a second, and its Cancel read.
TEST(ProgressBox, AppearsAfterHalfASecondOnItsClock) {
  qint64 now = 1000;
  TQtUserDialogs dialogs([&now] { return now; });
  const auto box = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QProgressDialog*>(w); b && b->isVisible()) return b;
    }
    return static_cast<QProgressDialog*>(nullptr);
  };
  {
    const std::unique_ptr<TProgress> progress =
        dialogs.StartProgress(nullptr, "計算しています…", 1000, TProgressCancel::Allowed);
    now += TQtUserDialogs::kProgressAfterMs - 1;
    EXPECT_TRUE(progress->Report(100));
    EXPECT_EQ(box(), nullptr);
    now += 1;
    EXPECT_TRUE(progress->Report(200));
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->labelText(), QString("計算しています…"));
    EXPECT_EQ(box()->value(), 200);
    now += TQtUserDialogs::kProgressEveryMs - 1;
    EXPECT_TRUE(progress->Report(300));
    EXPECT_EQ(box()->value(), 200);
    now += 1;
    EXPECT_TRUE(progress->Report(400));
    EXPECT_EQ(box()->value(), 400);
    box()->cancel();
    now += TQtUserDialogs::kProgressEveryMs;
    EXPECT_FALSE(progress->Report(500));
    EXPECT_FALSE(progress->Report(600));
  }
  EXPECT_EQ(box(), nullptr);  // ending the progress closes its box
}

TEST_F(Commands, ProgressCountsTheGridTheCalculatorChecked) {
  const struct {
    const char* interval;
    qint64 total;
  } grids[] = {{"0.2", 1001}, {"0.02", 10001}};  // tests/calc/grid_points.py 200 400 0.02
  for (const auto& g : grids) {
    form.Edit8->setText(g.interval);
    dialogs->progresses.clear();
    form.Button1->click();
    ASSERT_EQ(dialogs->progresses.size(), 1u) << g.interval;
    EXPECT_EQ(dialogs->progresses[0].total, g.total) << g.interval;
    EXPECT_EQ(dialogs->progresses[0].reports.size(), (g.total - 1) / kPointsPerProgressReport) << g.interval;
  }
  // A refused interval or entry starts no progress.
  dialogs->progresses.clear();
  form.Edit8->setText("0");
  form.Button1->click();
  form.Edit8->setText("x");
  form.Button1->click();
  EXPECT_TRUE(dialogs->progresses.empty());
}

// The window in the number format of a comma-decimal locale and of the C locale: its initial
// entries are written so that 計算 takes them as they stand, and every number it shows follows it.
TEST(WindowNumberFormat, InitialEntriesCalculateAndEveryNumberFollows) {
  const std::string golden = Golden("default_curve.txt");
  for (const TNumberFormat& format : {TNumberFormat{'.', ","}, TNumberFormat{',', "."}}) {
    const std::string s(1, format.decimalSeparator);
    SCOPED_TRACE("separator " + s);
    TForm1 form(nullptr, format);
    auto fake = std::make_unique<FakeDialogs>();
    FakeDialogs& dialogs = *fake;
    form.SetUserDialogs(std::move(fake));
    EXPECT_EQ(form.Edit1->text().toStdString(), "0" + s + "8");
    EXPECT_EQ(form.Edit8->text().toStdString(), "0" + s + "2");
    form.Button1->click();
    EXPECT_TRUE(dialogs.boxes.empty());
    std::string expected = golden;
    std::replace(expected.begin(), expected.end(), '.', format.decimalSeparator);
    EXPECT_TRUE(form.Memo1->Text() == expected) << "differs from the golden curve";
    EXPECT_EQ(form.Edit9->text().toStdString(), "400" + s + "0           7" + s + "85397101207611E-11");
    form.Series1->AddXY(-1, 1234.5);  // the legend's first row
    EXPECT_EQ(form.Chart1->LegendTexts().at(0), "1" + format.thousandsSeparator + "234" + s + "5");
    // An interval the grid refuses is told in the same format.
    form.Edit8->setText(QString::fromStdString("-0" + s + "5"));
    form.Button1->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(QString::fromStdString("積分間隔 -0" + s + "5 は"))) << dialogs.boxes[0].text.toStdString();
  }
}

TEST(ErrorDisplay, Texts) {
  const struct {
    const char* message;
    const char* shown;
  } messages[] = {
      {"abc", "abc."},  {"abc.", "abc."}, {"abc-", "abc-"}, {"abc!", "abc!"}, {"abc ", "abc "},
      {"12", "12."},    {"計算", "計算."}, {"", ""},        {"a/", "a/."},
  };
  for (const auto& m : messages) EXPECT_EQ(ErrorBoxText(m.message), QString(m.shown)) << m.message;

  // Past 256 characters the first and last 64 show, with the count of those left out between.
  const std::string suffix = "' は浮動小数点数ではありません";  // 16 characters
  const struct {
    const char* name;
    std::string message;
    QString shown;
  } longMessages[] = {
      {"256 characters, whole", std::string(256, 'a'), QString(256, 'a') + "."},
      {"257 characters", std::string(257, 'a'), QString(64, 'a') + "…\n（129 文字省略）\n…" + QString(64, 'a') + "."},
      {"257 Japanese characters", [] { std::string s; for (int i = 0; i < 257; ++i) s += "温"; return s; }(),
       QString(64, u'温') + "…\n（129 文字省略）\n…" + QString(64, u'温') + "."},
      {"an entry of 2^20 characters quoted", "'" + std::string(1 << 20, '1') + suffix,
       "'" + QString(63, '1') + "…\n（1048465 文字省略）\n…" + QString(48, '1') + QString::fromStdString(suffix) + "."},
  };
  for (const auto& m : longMessages) EXPECT_EQ(ErrorBoxText(m.message), m.shown) << m.name;

  const struct {
    const char* path;
    const char* title;
    const char* file;
  } programs[] = {
      {"/usr/bin/tsccalc", "tsccalc", "tsccalc"},
      {"/opt/CALC.EXE", "Calc", "CALC.EXE"},
      {"/a.b/Tsc.Calc.bin", "Tsc", "Tsc.Calc.bin"},
      {"TSCCALC", "Tsccalc", "TSCCALC"},
  };
  for (const auto& p : programs) {
    EXPECT_EQ(ApplicationTitle(p.path), QString(p.title)) << p.path;
    EXPECT_EQ(ProgramFileName(p.path), QString(p.file)) << p.path;
  }
}

}  // namespace
}  // namespace tsc
