// The analysis window on exact model curves (tests/analysis/ModelCurves.h): opened from the chart's
// menu, each method's E against the trap it was computed from, the range typed and dragged, curves
// added for the series methods, the notices in Japanese and the report saved through the seam
// (text, JSON, CSV).
#include <QComboBox>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/ModelCurves.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "ui/AnalysisForm.h"
#include "ui/Unit1.h"
#include "ui/chart/TscChart.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::TTrap;

// The main window's heating rate as it starts, 2 K/min, in K/s.
constexpr double kBeta = 2.0 / 60;
const TTrap kTrap{1.0, 1e12};  // E 1 eV, s 1e12 /s: Tm 347.7 K at 2 K/min

class AnalysisWindow : public FormWithFakeDialogs {
 protected:
  // Writes the curve as "T I" lines and gives the file's name.
  QString Write(const QString& name, const std::vector<TCurvePoint>& points) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const TCurvePoint& p : points) file.write(QByteArray::number(p.T, 'g', 17) + ' ' + QByteArray::number(p.I, 'g', 17) + '\n');
    return path;
  }
  // Opens the file from the chart's menu and an analysis window for it.
  TAnalysisForm* Open(const QString& path) {
    EXPECT_FALSE(form.AnalyseMeasured1->isEnabled());
    dialogs->answers.push_back(path);
    form.OpenMeasured1->trigger();
    EXPECT_TRUE(form.AnalyseMeasured1->isEnabled());
    form.AnalyseMeasured1->trigger();
    auto* window = form.findChild<TAnalysisForm*>();
    if (window) window->show();
    return window;
  }
  // Saves a grab of the window where TSC_ANALYSIS_PICTURES names a folder (to look at it).
  static void Grab(QWidget* window, const char* name) {
    const QByteArray folder = qgetenv("TSC_ANALYSIS_PICTURES");
    if (folder.isEmpty()) return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u"/"_s + QString::fromLatin1(name));
  }
  static void Choose(TAnalysisForm* w, TAnalysisMethod method) { w->MethodBox->setCurrentIndex(static_cast<int>(method)); }
  static bool HasNotice(const TAnalysisForm* w, const char* code) {
    const auto& codes = w->Shown().noticeCodes;
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }

  QTemporaryDir folder;
};

// E of the exact first-order peak within each method's own error: the initial rise reads the
// onset of the release into its slope (about -0.5 % on the default range at 10 % of the maximum),
// the Bucci plot of a first-order peak is straight.
TEST_F(AnalysisWindow, OpensFromTheChartMenuAndRecoversE) {
  TAnalysisForm* w = Open(Write(u"peak.txt"_s, test::ModelCurve({kTrap}, kBeta, 250, 420, 0.5)));
  ASSERT_NE(w, nullptr);
  struct Row {
    TAnalysisMethod method;
    double tolerance;  // relative
  };
  for (const Row& row : {Row{TAnalysisMethod::InitialRise, 0.01}, Row{TAnalysisMethod::Bucci, 0.002}}) {
    Choose(w, row.method);
    ASSERT_TRUE(w->Shown().E) << w->ReportText().toStdString();
    EXPECT_NEAR(*w->Shown().E, kTrap.E, row.tolerance * kTrap.E) << static_cast<int>(row.method);
    EXPECT_GT(*w->Shown().EStandardError, 0);
    EXPECT_GE(w->Shown().pointsUsed, 3u);
    EXPECT_TRUE(w->ReportText().contains(u"活性化エネルギー E = "_s));
    EXPECT_TRUE(w->ReportText().contains(u" ± "_s));
    Grab(w, row.method == TAnalysisMethod::InitialRise ? "initial_rise.png" : "bucci.png");
  }
  EXPECT_TRUE(dialogs->boxes.empty());
}

// A typed range takes exactly the grid points in it; one reaching up to the peak brings the notice,
// in Japanese; a drag across the curves' chart fills the fields and analyses again.
TEST_F(AnalysisWindow, TypedAndDraggedRangesChangeThePointsUsed) {
  TAnalysisForm* w = Open(Write(u"peak.txt"_s, test::ModelCurve({kTrap}, kBeta, 250, 420, 1)));
  ASSERT_NE(w, nullptr);
  const std::size_t byDefault = w->Shown().pointsUsed;

  w->LowEdit->setText(u"290"_s);
  w->HighEdit->setText(u"310"_s);  // up to 4 % of the maximum
  w->AnalyseButton->click();
  EXPECT_EQ(w->Shown().pointsUsed, 21u);  // 290, 291, ... 310 K
  EXPECT_NE(w->Shown().pointsUsed, byDefault);
  EXPECT_FALSE(HasNotice(w, "initial_rise_above_fraction"));

  w->HighEdit->setText(u"345"_s);  // 97 % of the maximum, below the top at 347.7 K
  w->AnalyseButton->click();
  EXPECT_EQ(w->Shown().pointsUsed, 56u);
  EXPECT_TRUE(HasNotice(w, "initial_rise_above_fraction"));
  EXPECT_TRUE(w->ReportText().contains(u"注意 [initial_rise_above_fraction]: 範囲がピークの最大値"_s))
      << w->ReportText().toStdString();

  w->layout()->activate();
  TChart* chart = w->CurveChart;
  const QRectF plot = chart->Geometry().plot;
  const QPoint from(qRound(chart->ToPixel(280, 0).x()), qRound(plot.center().y()));
  const QPoint to(qRound(chart->ToPixel(320, 0).x()), qRound(plot.center().y()));
  QTest::mousePress(chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(chart, to);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
  const double low = w->LowEdit->text().toDouble(), high = w->HighEdit->text().toDouble();
  EXPECT_NEAR(low, 280, 1);
  EXPECT_NEAR(high, 320, 1);
  const auto inRange = static_cast<std::size_t>(std::floor(high) - std::ceil(low) + 1);
  EXPECT_EQ(w->Shown().pointsUsed, inRange);

  w->DefaultRangeButton->click();
  EXPECT_EQ(w->Shown().pointsUsed, byDefault);
  EXPECT_TRUE(w->LowEdit->text().isEmpty());
}

// The series methods on curves added through the dialog seam, each with its heating rate in the
// table: the heating-rate method finds the trap's E from the peak's shift; thermal sampling of
// three levels that obey the compensation law ln τ0 = ln τc - E/(kTc) finds Tc.
TEST_F(AnalysisWindow, SeriesMethodsOnAddedCurves) {
  const double rates[] = {1, 2, 4};  // K/min
  std::vector<QString> files;
  for (double r : rates)
    files.push_back(Write(u"rate_%1.txt"_s.arg(r), test::ModelCurve({kTrap}, r / 60, 250, 430, 0.5)));
  TAnalysisForm* w = Open(files[1]);
  ASSERT_NE(w, nullptr);
  for (int i : {0, 2}) {
    dialogs->answers.push_back(files[i]);
    w->AddCurveButton->click();
  }
  ASSERT_EQ(w->CurveTable->rowCount(), 3);
  w->CurveTable->item(1, 1)->setText(u"1"_s);
  w->CurveTable->item(2, 1)->setText(u"4"_s);
  Choose(w, TAnalysisMethod::HeatingRate);
  ASSERT_TRUE(w->Shown().E) << w->ReportText().toStdString();
  EXPECT_NEAR(*w->Shown().E, kTrap.E, 2e-3);

  // Three thermally sampled levels with Tc 400 K, τc 1 s: s = exp(E/(kTc)).
  constexpr double Tc = 400;
  std::vector<QString> sampled;
  for (double E : {0.9, 1.0, 1.1}) {
    const TTrap level{E, std::exp(E / (kCodataBoltzmannEv * Tc))};
    sampled.push_back(Write(u"sampled_%1.txt"_s.arg(E), test::ModelCurve({level}, kBeta, 200, 480, 0.5)));
  }
  dialogs->answers.push_back(sampled[0]);
  form.OpenMeasured1->trigger();
  form.AnalyseMeasured1->trigger();
  auto windows = form.findChildren<TAnalysisForm*>();
  TAnalysisForm* ts = windows.back() == w ? windows.front() : windows.back();
  ts->show();
  for (int i : {1, 2}) {
    dialogs->answers.push_back(sampled[i]);
    ts->AddCurveButton->click();
  }
  Choose(ts, TAnalysisMethod::ThermalSampling);
  EXPECT_TRUE(ts->ReportText().contains(u"補償温度 Tc = "_s)) << ts->ReportText().toStdString();
  const QString tcLine = ts->ReportText().section(u"補償温度 Tc = "_s, 1).section(u" ± "_s, 0, 0);
  EXPECT_NEAR(tcLine.toDouble(), Tc, 0.5);
  EXPECT_FALSE(HasNotice(ts, "compensation_lines_do_not_meet"));
  Grab(ts, "thermal_sampling.png");
  EXPECT_TRUE(dialogs->boxes.empty());
}

// A series method on one curve says so in Japanese; removing an added curve takes it off.
TEST_F(AnalysisWindow, NoticesOfTooFewCurvesAndRemoval) {
  const QString one = Write(u"one.txt"_s, test::ModelCurve({kTrap}, kBeta, 250, 420, 1));
  TAnalysisForm* w = Open(one);
  ASSERT_NE(w, nullptr);
  dialogs->answers.push_back(Write(u"two.txt"_s, test::ModelCurve({kTrap}, 2 * kBeta, 250, 430, 1)));
  w->AddCurveButton->click();
  w->CurveTable->item(1, 1)->setText(u"4"_s);
  Choose(w, TAnalysisMethod::HeatingRate);
  EXPECT_TRUE(HasNotice(w, "heating_rate_too_few_rates"));
  EXPECT_TRUE(w->ReportText().contains(u"3 本未満"_s)) << w->ReportText().toStdString();
  EXPECT_FALSE(w->Shown().E);
  w->CurveTable->selectRow(1);
  w->RemoveCurveButton->click();
  EXPECT_EQ(w->CurveTable->rowCount(), 1);
}

// The report goes through the save dialog of the seam into the chosen file, as shown, or as JSON or
// CSV by the name; a cancel writes nothing. A range that is no number is refused in the error box.
TEST_F(AnalysisWindow, SavesTheReportThroughTheSeam) {
  TAnalysisForm* w = Open(Write(u"peak.txt"_s, test::ModelCurve({kTrap}, kBeta, 250, 420, 1)));
  ASSERT_NE(w, nullptr);
  const QString path = folder.filePath(u"report.txt"_s);
  dialogs->answers.push_back(std::nullopt);
  w->SaveButton->click();
  EXPECT_FALSE(QFile::exists(path));
  dialogs->answers.push_back(path);
  w->SaveButton->click();
  ASSERT_EQ(dialogs->shown.back().kind, TFileDialog::Kind::Save);
  EXPECT_EQ(ReadBytes(path), w->ReportText().toStdString());
  EXPECT_TRUE(w->ReportText().startsWith(u"解析: 初期立ち上がり法\n"_s));

  // By the name's suffix, the JSON and CSV tsccurve --analyse writes: E of the trap, the used points
  // as the plotted line.
  dialogs->answers.push_back(folder.filePath(u"result.json"_s));
  w->SaveButton->click();
  const nlohmann::json j = nlohmann::json::parse(ReadBytes(folder.filePath(u"result.json"_s)));
  EXPECT_EQ(j["method"], "initial-rise");
  EXPECT_NEAR(j["result"]["energy"].get<double>(), kTrap.E, 0.01 * kTrap.E);
  EXPECT_EQ(j["curves"][0]["points"], 171);  // 250, 251, ... 420 K
  dialogs->answers.push_back(folder.filePath(u"lines.csv"_s));
  w->SaveButton->click();
  const std::string csv = ReadBytes(folder.filePath(u"lines.csv"_s));
  EXPECT_TRUE(csv.starts_with("# analysis initial-rise\n")) << csv;
  EXPECT_NE(csv.find("\nline,x,y\n"), std::string::npos);
  std::size_t points = 0;
  for (std::size_t at = csv.find("\npoints,"); at != std::string::npos; at = csv.find("\npoints,", at + 1)) ++points;
  EXPECT_EQ(points, w->Shown().pointsUsed);
  EXPECT_NE(csv.find("\nfit,"), std::string::npos);

  w->LowEdit->setText(u"abc"_s);
  w->HighEdit->setText(u"320"_s);
  w->AnalyseButton->click();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_TRUE(dialogs->boxes[0].text.contains(u"範囲の下端 T1 が数ではありません"_s));
}

}  // namespace
}  // namespace tsc
