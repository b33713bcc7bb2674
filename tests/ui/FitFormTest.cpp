// The fit window driven through the dialog seam's fake: the fit on its worker thread with progress
// and Cancel, the table, the report copied and saved, the picture, and a peak sent to the entries;
// figures against the reference curves of reference_fit.py and against tsccurve.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "calc/CurveWriters.h"
#include "calc/TscCalculator.h"
#include "fit/FitReport.h"
#include "tests/fit/FitData.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "tests/ui/RunTsccurve.h"
#include "ui/Controls.h"
#include "ui/FitConditions.h"
#include "ui/FitForm.h"
#include "ui/NoticeTexts.h"
#include "ui/Unit1.h"
#include "ui/chart/TscChart.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;

QString FitData(const char* name) { return QString::fromUtf8(TSC_FIT_DATA) + u"/"_s + QString::fromUtf8(name); }

TMeasurement Measured(const char* name) {
  return {FitData(name).toStdString(), ReadMeasuredCurve(test::ReadText(FitData(name).toStdString()))};
}

// A fresh fit window per test over a measurement, its dialogs answered by a fake.
class FitWindow : public ::testing::Test {
 protected:
  ~FitWindow() override {
    if (TApplication* app = TApplication::Instance()) app->SetUserDialogs(nullptr);
  }
  void Open(TMeasurement measurement, double beta = 2) {
    if (TApplication* app = TApplication::Instance()) app->SetUserDialogs(&dialogs);
    form = std::make_unique<TFitForm>(std::move(measurement), [this]() -> TUserDialogs& { return dialogs; },
                                      TNumberFormat{}, beta);
    form->OnSendPeak = [this](const TPeakEntries& entries) { sent.push_back(entries); };
  }
  // Clicks 当てはめ and lets the window's events run until the fit has ended: the worker wakes the
  // window with each report and at its end.
  void Fit() {
    form->FitButton->click();
    while (form->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = form->PeakTable->item(row, column);
    return item ? item->text() : QString();
  }
  int Column(const QString& header) const {
    for (int c = 0; c < form->PeakTable->columnCount(); ++c)
      if (form->PeakTable->horizontalHeaderItem(c)->text() == header) return c;
    return -1;
  }
  // The value of a "value ± error" cell.
  double Value(int row, const QString& header) const {
    return Cell(row, Column(header)).section(u" ± "_s, 0, 0).toDouble();
  }
  // Everything the table shows, for checking that it did not change.
  QStringList TableTexts() const {
    QStringList texts;
    for (int r = 0; r < form->PeakTable->rowCount(); ++r)
      for (int c = 0; c < form->PeakTable->columnCount(); ++c) texts << Cell(r, c);
    return texts << form->SummaryLabel->text() << form->WarningsBox->toPlainText();
  }

  FakeDialogs dialogs;
  std::unique_ptr<TFitForm> form;
  std::vector<TPeakEntries> sent;
  QTemporaryDir folder;
};

// The reference curve of four overlapping first-order peaks: E 0.8, 1.0, 1.25, 1.5 eV at Tm 320,
// 350, 385, 420 K, β 2.
const double kFourE[] = {0.8, 1.0, 1.25, 1.5};
const double kFourTm[] = {320, 350, 385, 420};

TEST_F(FitWindow, FourPeaksFillTheTableWithTheKnownParameters) {
  Open(Measured("four_peaks.txt"));
  EXPECT_FALSE(form->CopyReportButton->isEnabled());
  form->FitButton->click();
  // The click returns with the fit running on its worker, which waits for the window to report its
  // first start.
  EXPECT_TRUE(form->Fitting());
  EXPECT_FALSE(form->FitButton->isEnabled());
  while (form->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  ASSERT_EQ(dialogs.progresses.size(), 1u);
  EXPECT_EQ(dialogs.progresses[0].caption, u"当てはめています…"_s);
  EXPECT_EQ(dialogs.progresses[0].total, 12);
  EXPECT_EQ(dialogs.progresses[0].cancel, TProgressCancel::Allowed);
  ASSERT_FALSE(dialogs.progresses[0].reports.empty());
  EXPECT_TRUE(std::set<qint64>(dialogs.progresses[0].reports.begin(), dialogs.progresses[0].reports.end()).count(12));
  EXPECT_TRUE(dialogs.boxes.empty());

  ASSERT_EQ(form->PeakTable->rowCount(), 4);
  const QStringList headers = {u"Tm (K)"_s, u"Im"_s, u"E (eV)"_s, u"s (1/s)"_s, u"面積"_s, u"n0"_s, u"注意"_s};
  ASSERT_EQ(form->PeakTable->columnCount(), headers.size());
  for (int c = 0; c < headers.size(); ++c) EXPECT_EQ(form->PeakTable->horizontalHeaderItem(c)->text(), headers[c]);
  const nlohmann::json& want = test::Expected()["four_peaks"]["peaks"];
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("peak " + std::to_string(k + 1));
    EXPECT_NEAR(Value(k, u"E (eV)"_s), kFourE[k], 1e-3 * kFourE[k]);
    EXPECT_NEAR(Value(k, u"Tm (K)"_s), kFourTm[k], 0.1);
    const double Im = want[k]["Im"].get<double>();
    EXPECT_NEAR(Value(k, u"Im"_s), Im, 1e-3 * Im);
    const double area = want[k]["area"].get<double>();
    EXPECT_NEAR(Value(k, u"面積"_s), area, 1e-3 * area);
    for (int c = 0; c + 1 < headers.size(); ++c) EXPECT_TRUE(Cell(k, c).contains(u" ± "_s)) << Cell(k, c).toStdString();
    EXPECT_EQ(Cell(k, Column(u"注意"_s)), QString());
  }
  EXPECT_TRUE(form->SummaryLabel->text().startsWith(u"FOM "_s)) << form->SummaryLabel->text().toStdString();
  EXPECT_EQ(form->WarningsBox->toPlainText(), u"警告はありません。"_s);
  // The chart holds the measured points, the sum and each peak; the residual has its own chart,
  // which its title names.
  form->resize(900, 720);
  form->show();
  QCoreApplication::processEvents();
  const std::vector<std::string> legend = form->FitChart->LegendTexts();
  ASSERT_EQ(legend.size(), 6u);
  EXPECT_EQ(legend[0], "測定値");
  EXPECT_EQ(legend[1], "フィット");
  EXPECT_EQ(legend[2].rfind("ピーク1 (Tm = 320.0 K)", 0), 0u) << legend[2];
  EXPECT_TRUE(form->ResidualChart->LegendTexts().empty());
  // The residual of exact data, some 1e-28, on a scale of its own: its axis labels differ.
  std::set<std::string> residualLabels;
  for (const TAxisLabel& label : form->ResidualChart->LeftLabels()) residualLabels.insert(label.text);
  EXPECT_GT(residualLabels.size(), 2u);
  EXPECT_TRUE(form->CopyReportButton->isEnabled());
  EXPECT_TRUE(form->SendPeakButton->isEnabled());
}

// The fit the window made, and the same fit made here with tsccurve's options.
TEST_F(FitWindow, CopiedReportIsTsccurvesReport) {
  for (const auto& [file, kinetics, background, kineticsName, backgroundName] :
       {std::tuple{"four_peaks.txt", 0, 0, "first", "none"}, std::tuple{"four_peaks_background.txt", 0, 1, "first", "linear"},
        std::tuple{"general_order.txt", 2, 0, "general", "none"}}) {
    SCOPED_TRACE(file);
    Open(Measured(file));
    form->KineticsBox->setCurrentIndex(kinetics);
    form->BackgroundBox->setCurrentIndex(background);
    Fit();
    ASSERT_NE(form->ShownFit(), nullptr);
    form->CopyReportButton->click();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    const TMeasurement m = Measured(file);
    EXPECT_EQ(copied, FitReportText(FitGlowCurve(m.Curve.T, m.Curve.I, form->ReadOptions())));
    const TRun run = RunTsccurve({u"--fit"_s, FitData(file), u"--kinetics"_s, QString::fromLatin1(kineticsName),
                                  u"--background"_s, QString::fromLatin1(backgroundName)});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(copied, run.out);
  }
}

TEST_F(FitWindow, SavesTheReportInTheChosenFormat) {
  ASSERT_TRUE(folder.isValid());
  Open(Measured("four_peaks_background.txt"));
  form->BackgroundBox->setCurrentIndex(1);
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  const TFitResult& r = *form->ShownFit();
  const TMeasuredCurve& curve = form->Measurement().Curve;
  std::string csv;
  WriteFitCsv(r, curve.T, curve.I, [&](std::string_view piece) { csv += piece; });
  const struct {
    const char* name;
    int filter;
    std::string bytes;
  } cases[] = {
      {"report.txt", 0, FitReportText(r)},
      {"report.json", 1, FitReportJson(r)},
      {"points.csv", 2, csv},
      {"by-filter", 1, FitReportJson(r)},       // no suffix: the chosen filter decides
      {"named.csv", 0, csv},                    // the suffix decides over the filter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.answers.push_back(folder.filePath(QString::fromUtf8(c.name)));
    dialogs.chosenFilter = c.filter;
    form->SaveReportButton->click();
    EXPECT_EQ(ReadBytes(folder.filePath(QString::fromUtf8(c.name))), c.bytes);
  }
  EXPECT_EQ(dialogs.shown.back().Filter, u"テキストファイル (*.txt);;JSON ファイル (*.json);;CSV ファイル (*.csv)"_s);
  EXPECT_TRUE(dialogs.boxes.empty());
  // The same bytes as tsccurve writes with -f.
  const TRun json = RunTsccurve({u"--fit"_s, FitData("four_peaks_background.txt"), u"--background"_s, u"linear"_s,
                                 u"-f"_s, u"json"_s});
  EXPECT_EQ(json.out, FitReportJson(r));

  // A folder that does not exist: the writer's message in the error box, no file.
  const QString missing = folder.filePath(u"no/such/folder/report.txt"_s);
  dialogs.answers.push_back(missing);
  form->SaveReportButton->click();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.boxes[0].text.contains(missing)) << dialogs.boxes[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// The picture holds both panels, the fit chart over the residual, at the size asked: what the
// window shows unless another is chosen; a cancelled size writes nothing.
TEST_F(FitWindow, SavesThePictureTsccurveDraws) {
  ASSERT_TRUE(folder.isValid());
  Open(Measured("four_peaks.txt"));
  form->resize(700, 640);
  form->show();
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  QCoreApplication::processEvents();
  const QWidget* panels = form->FitChart->parentWidget();
  ASSERT_EQ(panels, form->ResidualChart->parentWidget());
  EXPECT_EQ(form->FitChart->height() + form->ResidualChart->height(), panels->height());
  EXPECT_EQ(form->ResidualChart->y(), form->FitChart->height());
  const struct {
    const char* name;
    int filter;
    std::optional<QSize> answer;  // none: the size suggested
  } cases[] = {{"fit.png", 1, {}}, {"fit.svg", 0, {}}, {"picture", 1, {}}, {"large.png", 0, QSize(1200, 900)}};
  for (const auto& [name, filter, answer] : cases) {
    SCOPED_TRACE(name);
    const QString path = folder.filePath(QString::fromUtf8(name));
    dialogs.answers.push_back(path);
    dialogs.chosenFilter = filter;
    if (answer) dialogs.sizeAnswers.push_back(answer);
    form->SavePictureButton->click();
    ASSERT_FALSE(dialogs.sizeQuestions.empty());
    EXPECT_EQ(dialogs.sizeQuestions.back(), panels->size());
    const QSize chosen = answer.value_or(panels->size());
    const QString size = u"%1x%2"_s.arg(chosen.width()).arg(chosen.height());
    // "picture" has no suffix and takes the SVG filter's format.
    const QString reference = folder.filePath(u"tsccurve-"_s + QString::fromUtf8(name) +
                                              (QString::fromUtf8(name).contains(u'.') ? u""_s : u".svg"_s));
    ASSERT_EQ(RunTsccurve({u"--fit"_s, FitData("four_peaks.txt"), u"--image"_s, reference, u"--size"_s, size}).exitCode, 0);
    const std::string bytes = ReadBytes(path);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == ReadBytes(reference)) << "the window's picture differs from tsccurve's";
    if (QString::fromUtf8(name).endsWith(u".png"_s)) {
      const QImage image = QImage::fromData(QByteArray::fromStdString(bytes));
      EXPECT_EQ(image.size(), chosen);
    }
  }
  // A cancelled size: nothing written.
  const QString cancelled = folder.filePath(u"cancelled.png"_s);
  dialogs.answers.push_back(cancelled);
  dialogs.sizeAnswers.push_back(std::nullopt);
  form->SavePictureButton->click();
  EXPECT_FALSE(QFileInfo::exists(cancelled));
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A curve of 10 points fits one peak; four peaks (12 parameters) it cannot determine.
TEST_F(FitWindow, FailedFitSaysWhyInJapaneseAndChangesNothing) {
  std::string text;
  for (int i = 0; i < 10; ++i) {
    const double T = 340 + 4 * i;
    text += ExactNumberText(T) + " " + ExactNumberText(PeakIntensity(TKinetics::FirstOrder, {1, 1, 360}, T)) + "\n";
  }
  Open({"ten.txt", ReadMeasuredCurve(text)});
  form->PeakCountBox->setCurrentIndex(1);
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text.toStdString());
  ASSERT_EQ(form->PeakTable->rowCount(), 1);
  const QStringList before = TableTexts();
  const std::vector<std::string> legend = form->FitChart->LegendTexts();
  const TFitResult shown = *form->ShownFit();

  form->PeakCountBox->setCurrentIndex(4);
  Fit();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  // The error box says it from the failure's code, in Japanese.
  EXPECT_EQ(dialogs.boxes[0].kind, FakeDialogs::BoxKind::Stop);
  EXPECT_EQ(dialogs.boxes[0].text,
            u"当てはめができませんでした。\n点の数が当てはめるパラメータの数に足りません。ピークを減らすか、バックグラウンドをなしにしてください。"_s);
  EXPECT_EQ(TableTexts(), before);
  EXPECT_EQ(form->FitChart->LegendTexts(), legend);
  EXPECT_EQ(FitReportText(*form->ShownFit()), FitReportText(shown));
  EXPECT_TRUE(form->FitButton->isEnabled());
  EXPECT_TRUE(form->CopyReportButton->isEnabled());
}

TEST_F(FitWindow, CancelAtAChosenReportChangesNothing) {
  Open(Measured("four_peaks.txt"));
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  const QStringList before = TableTexts();
  const std::string report = FitReportText(*form->ShownFit());

  // The fit reports each start of its first round of four, then at least once more: at its end
  // when three starts agreed (the report the fit is finished by), otherwise in the next round.
  for (std::size_t at : {1u, 3u, 5u}) {
    SCOPED_TRACE("cancel at report " + std::to_string(at));
    form->KineticsBox->setCurrentIndex(1);
    dialogs.cancelAtReport = at;
    Fit();
    EXPECT_EQ(dialogs.progresses.back().reports.size(), at);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(TableTexts(), before);
    EXPECT_EQ(FitReportText(*form->ShownFit()), report);
    EXPECT_TRUE(form->FitButton->isEnabled());
  }
}

// A peak goes to the entries converted for the main window's computation (its own k, νt/β as
// entered, β in K/min), so that it draws the same curve: Et = E × k_window/k_CODATA, β in K/min and
// νt = 60 s. A first-order peak sends its fitted E and s; a general-order one the first-order
// frequency factor of its E and Tm. To and Tend are the measured curve's span. A line says what
// was converted.
TEST_F(FitWindow, SendsTheSelectedPeakToTheEntries) {
  Open(Measured("four_peaks.txt"));
  Fit();
  ASSERT_EQ(form->PeakTable->rowCount(), 4);
  form->PeakTable->selectRow(2);
  form->SendPeakButton->click();
  ASSERT_EQ(sent.size(), 1u);
  const nlohmann::json& peak = test::Expected()["four_peaks"]["peaks"][2];
  const double windowOverCodata = (1.381e-23 / 1.602e-19) / (1.380649e-23 / 1.602176634e-19);
  EXPECT_NEAR(sent[0].Et, 1.25 * windowOverCodata, 1e-4 * 1.25);
  // Et to six digits, νt for it (to six digits too): off by exp(ΔE/(kTm)) from the fitted s.
  EXPECT_NEAR(sent[0].Et / form->ShownFit()->peaks[2].E.value, windowOverCodata, 5e-6);
  EXPECT_NEAR(sent[0].Nut / (60 * form->ShownFit()->peaks[2].s.value), 1, 3e-4);
  EXPECT_NEAR(sent[0].Nut / (60 * peak["s"].get<double>()), 1, 1e-3);
  EXPECT_DOUBLE_EQ(sent[0].Beta, 2);
  EXPECT_TRUE(form->SentLabel->text().startsWith(u"ピーク3 を入力欄へ送りました"_s)) << form->SentLabel->text().toStdString();
  const std::vector<double>& T = form->Measurement().Curve.T;
  EXPECT_EQ(sent[0].To, T.front());
  EXPECT_EQ(sent[0].Tend, T.back());
  EXPECT_EQ(sent[0].To, 280);
  EXPECT_EQ(sent[0].Tend, 460);

  Open(Measured("general_order.txt"));
  form->KineticsBox->setCurrentIndex(2);
  Fit();
  ASSERT_EQ(form->PeakTable->rowCount(), 2);
  form->PeakTable->selectRow(1);
  form->SendPeakButton->click();
  ASSERT_EQ(sent.size(), 2u);
  // The window's first-order peak condition βE/(kTm²) = νt exp(-E/(kTm)) at the fitted Tm, with the
  // window's k and the sent Et and β.
  const double Tm = form->ShownFit()->peaks[1].Tm.value;
  const double x = sent[1].Et * 1.602e-19 / (1.381e-23 * Tm);
  EXPECT_NEAR(sent[1].Nut / (sent[1].Beta * x / Tm * std::exp(x)), 1, 5e-6);  // six digits
  EXPECT_NEAR(Tm, 405, 0.1);
}

// Warnings, marks and failures in Japanese where the window knows their code, otherwise as written.
TEST(FitNotices, JapaneseForTheCodesTheWindowKnows) {
  const std::pair<TNotice, QString> cases[] = {
      {{"peaks_merged", "peak 1 and peak 2 have merged (350 and 351 K): the curve may hold fewer peaks."},
       u"隣り合うピークが重なりました。曲線のピークはもっと少ないかもしれません。"_s},
      {{"area_out_of_range", "Its area 100 lies outside 0 to 2 times the measured curve's area 29."},
       u"面積が負か、測定曲線の面積の 2 倍を超えています。"_s},
      {{"a_code_not_known_yet", "The temperature steps back at line 259."}, u"The temperature steps back at line 259."_s},
  };
  for (const auto& [notice, text] : cases) EXPECT_EQ(NoticeText(notice), text) << notice.code;
  // Every code a fit fails with, and every warning of the measured file, has its text.
  for (const char* code : {"bad_input", "bad_constraints", "no_peak", "too_few_points", "no_finite_fit",
                           "not_finite_at_optimum", "derived_out_of_range", "cancelled", "out_of_memory",
                           "internal_error", "fit_failed", "heating_rate_unknown", "heating_rate_not_positive",
                           "heating_not_linear", "temperature_steps_back"})
    EXPECT_NE(NoticeText({code, "English"}), u"English"_s) << code;
}

TEST_F(FitWindow, BetaThatIsNoNumberIsRefusedBeforeAnyFit) {
  Open(Measured("four_peaks.txt"));
  for (const auto& [text, message] : {std::pair{u"abc"_s, u"'abc' は浮動小数点数ではありません."_s},
                                      std::pair{u"-2"_s, u"温度上昇率β は 0 より大きい数でなければなりません."_s}}) {
    dialogs.boxes.clear();
    form->BetaEdit->setText(text);
    form->FitButton->click();
    EXPECT_FALSE(form->Fitting());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, message);
  }
  EXPECT_TRUE(dialogs.progresses.empty());
  EXPECT_EQ(form->ShownFit(), nullptr);
}

// β in its unit scales the frequency factor per second and n0 (s/β is what the curve fixes).
TEST_F(FitWindow, BetaScalesTheFrequencyFactor) {
  Open(Measured("one_peak.txt"), 2);
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  const double s2 = form->ShownFit()->peaks[0].s.value;
  form->BetaEdit->setText(u"8"_s);
  Fit();
  EXPECT_NEAR(form->ShownFit()->peaks[0].s.value / s2, 4, 1e-9);
  EXPECT_EQ(form->ShownFit()->options.beta, 8);
  // 8 K/min is 2/15 K/s: the same s per second.
  form->BetaEdit->setText(u"0.13333333333333333"_s);
  form->RateUnitBox->setCurrentIndex(1);
  Fit();
  EXPECT_EQ(form->ShownFit()->options.betaUnit, TRateUnit::KelvinPerSecond);
  EXPECT_NEAR(form->ShownFit()->peaks[0].s.value / s2, 4, 1e-9);
}

// 100001 points: the fit runs on its worker while the window's thread reports its progress, and
// Cancel at the first report ends it with nothing changed.
TEST_F(FitWindow, LargeMeasurementFitsOffTheWindowThreadAndCancels) {
  TMeasuredCurve curve;
  for (int i = 0; i <= 100'000; ++i) {
    const double T = 280 + 0.0018 * i;
    double I = 0;
    for (int k = 0; k < 4; ++k) I += PeakIntensity(TKinetics::FirstOrder, {1, kFourE[k], kFourTm[k]}, T);
    curve.T.push_back(T);
    curve.I.push_back(I);
  }
  Open({"large.txt", std::move(curve)});
  dialogs.cancelAtReport = 1;
  form->FitButton->click();
  EXPECT_TRUE(form->Fitting());
  // The window's thread takes events meanwhile.
  bool handled = false;
  QTimer::singleShot(0, form.get(), [&] { handled = true; });
  while (form->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_TRUE(handled);
  ASSERT_EQ(dialogs.progresses.size(), 1u);
  EXPECT_EQ(dialogs.progresses[0].reports.size(), 1u);
  EXPECT_EQ(form->ShownFit(), nullptr);
  EXPECT_EQ(form->PeakTable->rowCount(), 0);
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(form->FitButton->isEnabled());
}

// Closing the window while a fit runs stops the fit.
TEST_F(FitWindow, ClosingDuringAFitStopsIt) {
  Open(Measured("four_peaks.txt"));
  form->FitButton->click();
  EXPECT_TRUE(form->Fitting());
  form.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FitWindow, KeyboardReachesEveryControlInOrder) {
  Open(Measured("four_peaks.txt"));
  form->show();
  QApplication::setActiveWindow(form.get());
  EXPECT_EQ(QApplication::focusWidget(), form->FitButton);
  // The button gives the focus up while the fit runs and takes it back after.
  Fit();
  EXPECT_EQ(QApplication::focusWidget(), form->FitButton);
  const std::vector<QWidget*> order = {form->PeakCountBox,     form->KineticsBox,      form->BackgroundBox,
                                       form->BetaEdit,         form->RateUnitBox,      form->FitButton,        form->PeakTable,
                                       form->ConditionTable,   form->WarningsBox,      form->CopyReportButton, form->SaveReportButton,
                                       form->SavePictureButton, form->SendPeakButton};
  QWidget* w = form->PeakCountBox;
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(w, order[i]) << i;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << w->objectName().toStdString();
    w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(form.get())) w = w->nextInFocusChain();
  }
  EXPECT_EQ(w, form->PeakCountBox);
  EXPECT_FALSE(form->FitChart->accessibleName().isEmpty());
  EXPECT_FALSE(form->ResidualChart->accessibleName().isEmpty());
  EXPECT_FALSE(form->SummaryLabel->accessibleName().isEmpty());
  // Each mnemonic once: Alt and a letter reach one control.
  std::set<QChar> letters;
  const QRegularExpression mnemonic(u"&(.)"_s);
  for (QWidget* child : form->findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(child)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(child)) text = button->text();
    const QRegularExpressionMatch m = mnemonic.match(text);
    if (m.hasMatch()) {
      EXPECT_TRUE(letters.insert(m.captured(1).at(0).toUpper()).second) << text.toStdString();
    }
  }
  for (QAction* menu : form->MenuBar->actions()) {
    const QRegularExpressionMatch m = mnemonic.match(menu->text());
    ASSERT_TRUE(m.hasMatch()) << menu->text().toStdString();
    EXPECT_TRUE(letters.insert(m.captured(1).at(0).toUpper()).second) << menu->text().toStdString();
  }
  EXPECT_EQ(letters.size(), 15u);
  // Every control tells what it does.
  for (QWidget* w : order) EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
  EXPECT_FALSE(form->FitChart->toolTip().isEmpty());
  EXPECT_FALSE(form->ResidualChart->toolTip().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Steering the fit: peaks placed on the chart, conditions in their table.

class SteeredFit : public FitWindow {
 protected:
  // A click on the fit chart at temperature T, half way up the plot.
  void Click(double T, Qt::MouseButton button) {
    const TAxisRange y = form->FitChart->LeftAxisRange();
    const QPointF at = form->FitChart->ToPixel(T, (y.min + y.max) / 2);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, form->FitChart->mapToGlobal(at), button,
                        type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form->FitChart, &event);
    }
  }
  // The kelvins one pixel of the fit chart spans.
  double KelvinPerPixel() const {
    const TAxisRange x = form->FitChart->BottomAxisRange();
    return (x.max - x.min) / form->FitChart->Geometry().plot.width();
  }
  QTableWidgetItem* Condition(std::size_t peak, TPeakParameter p, int column) const {
    return form->ConditionTable->item(static_cast<int>(peak * kPeakParameters) + static_cast<int>(p), column);
  }
  void Type(std::size_t peak, TPeakParameter p, int column, const QString& text) {
    Condition(peak, p, column)->setText(text);
  }
  void Fix(std::size_t peak, TPeakParameter p, const QString& value) {
    Type(peak, p, TConditionTable::kValueColumn, value);
    Condition(peak, p, TConditionTable::kFixedColumn)->setCheckState(Qt::Checked);
  }
  void Show() {
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->resize(1000, 800);
    form->show();
    QCoreApplication::processEvents();
  }
};

TEST_F(SteeredFit, ClickedPeaksAreFittedFromWhereTheyWerePlaced) {
  Open(Measured("four_peaks.txt"));
  Show();
  // A little off each peak of the reference, as a hand places them, and one too many.
  const double placed[] = {324, 346, 389, 416};
  for (const double T : placed) Click(T, Qt::LeftButton);
  Click(400, Qt::LeftButton);
  ASSERT_EQ(form->ConditionTable->Peaks().size(), 5u);
  EXPECT_FALSE(form->PeakCountBox->isEnabled());
  // The right button a few pixels beside a marker takes that peak away; far from any, nothing.
  Click(400 + 3 * KelvinPerPixel(), Qt::RightButton);
  Click(300, Qt::RightButton);
  ASSERT_EQ(form->ConditionTable->Peaks().size(), 4u);

  Fit();
  ASSERT_NE(form->ShownFit(), nullptr) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text.toStdString());
  const TFitResult& fit = *form->ShownFit();
  ASSERT_EQ(fit.options.peakAt.size(), 4u);
  ASSERT_EQ(form->PeakTable->rowCount(), 4);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(fit.options.peakAt[k], placed[k], KelvinPerPixel()) << k;
    EXPECT_NEAR(Value(static_cast<int>(k), u"Tm (K)"_s), kFourTm[k], 0.1) << k;
    EXPECT_NEAR(Value(static_cast<int>(k), u"E (eV)"_s), kFourE[k], 1e-3 * kFourE[k]) << k;
  }
}

// E of peak 2 fixed off its true 1.0 eV, Tm of peak 3 bounded below its true 385 K.
TEST_F(SteeredFit, FixedValueStaysAndABoundIsMarked) {
  Open(Measured("four_peaks.txt"));
  for (const double T : kFourTm) form->ConditionTable->AddPeak(T - 2);
  Fix(1, TPeakParameter::E, u"1.02"_s);
  Type(2, TPeakParameter::Tm, TConditionTable::kMaxColumn, u"384"_s);
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text.toStdString());
  const TFitResult& fit = *form->ShownFit();
  EXPECT_EQ(fit.peaks[1].E.value, 1.02);
  EXPECT_TRUE(fit.peaks[1].E.fixed);
  EXPECT_EQ(Cell(1, Column(u"E (eV)"_s)), u"1.02（固定）"_s);
  EXPECT_LE(fit.peaks[2].Tm.value, 384);
  EXPECT_EQ(fit.peaks[2].Tm.bound, TBoundState::AtUpper);
  EXPECT_TRUE(Cell(2, Column(u"Tm (K)"_s)).endsWith(u"（上限）"_s)) << Cell(2, 0).toStdString();
  // The peak's mark in its own column, with a warning icon and the reason on hover.
  const QTableWidgetItem* mark = form->PeakTable->item(2, Column(u"注意"_s));
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->text().contains(u"上限"_s)) << mark->text().toStdString();
  EXPECT_FALSE(mark->icon().isNull());
  EXPECT_TRUE(mark->toolTip().contains(u"上限に達しました"_s)) << mark->toolTip().toStdString();
  EXPECT_TRUE(form->WarningsBox->toPlainText().contains(u"ピーク3: パラメータが上限に達しました"_s));
}

// The kinetics beyond the general order, chosen in the window: the shape rows take that
// kinetics' parameter (R for OTOR) and its domain, and the exact OTOR curve of E 1 eV, R 0.9 at
// 1 K/s (tests/fit/reference_models_fit.py) comes back through them.
TEST_F(SteeredFit, ModelKineticsTakeTheirShapeParameter) {
  Open(Measured("otor_r09.txt"));
  form->BetaEdit->setText(u"1"_s);
  form->RateUnitBox->setCurrentIndex(1);  // K/s
  form->KineticsBox->setCurrentText(u"OTOR（再捕獲あり）"_s);
  ASSERT_EQ(form->ReadOptions().kinetics, TKinetics::Otor);
  const std::size_t k = form->ConditionTable->AddPeak(385);
  EXPECT_TRUE(form->ConditionTable->verticalHeaderItem(3)->text().endsWith(u" R"_s));
  Type(k, TPeakParameter::b, TConditionTable::kMinColumn, u"-1"_s);
  TFitOptions refused;
  ASSERT_TRUE(form->ConditionTable->Apply(refused).has_value());
  EXPECT_TRUE(form->ConditionTable->Apply(refused)->contains(u"ピーク1 の R は 0 より大きく"_s));
  Type(k, TPeakParameter::b, TConditionTable::kMinColumn, u""_s);
  Type(k, TPeakParameter::b, TConditionTable::kValueColumn, u"0.5"_s);
  Type(k, TPeakParameter::b, TConditionTable::kMaxColumn, u"5"_s);
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text.toStdString());
  const TFitResult& fit = *form->ShownFit();
  ASSERT_EQ(fit.options.peakConstraints.size(), 1u);
  EXPECT_EQ(fit.options.peakConstraints[0].R.max, 5.0);
  EXPECT_FALSE(fit.options.peakConstraints[0].b.any());
  EXPECT_NEAR(Value(0, u"E (eV)"_s), 1.0, 1e-6);
  EXPECT_NEAR(Value(0, u"R"_s), 0.9, 1e-6);
  EXPECT_EQ(Column(u"b"_s), -1);
}

// A fitted value fixed from the table's cell: the fit's peaks are placed, the value pinned, and the
// next fit keeps it.
TEST_F(SteeredFit, FittedValueFixedFromTheTableStays) {
  Open(Measured("one_peak.txt"));
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  form->FixFittedValue(0, Column(u"E (eV)"_s));
  ASSERT_EQ(form->ConditionTable->Peaks().size(), 1u);
  const TParameterCells& E = form->ConditionTable->Peaks()[0][TPeakParameter::E];
  EXPECT_TRUE(E.fixed);
  EXPECT_EQ(E.value, Cell(0, Column(u"E (eV)"_s)).section(u" ± "_s, 0, 0));
  EXPECT_TRUE(form->Stale());
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  EXPECT_EQ(form->ShownFit()->peaks[0].E.value, E.value.toDouble());
  EXPECT_TRUE(form->ShownFit()->peaks[0].E.fixed);
}

TEST_F(SteeredFit, EveryChangeMarksTheShownFitOutOfDateUntilTheNextFit) {
  Open(Measured("one_peak.txt"));
  Show();
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"peak count", [&] { form->PeakCountBox->setCurrentIndex(1); }},
      {"background", [&] { form->BackgroundBox->setCurrentIndex(1); }},
      {"β", [&] { QTest::keyClicks(form->BetaEdit, u"5"_s); }},
      {"rate unit", [&] { form->RateUnitBox->setCurrentIndex(1); }},
      {"a peak placed", [&] { Click(378, Qt::LeftButton); }},
      {"a start value", [&] { Type(0, TPeakParameter::E, TConditionTable::kValueColumn, u"0.9"_s); }},
      {"a peak removed", [&] { form->RemovePeakClick(); }},
  };
  form->ConditionTable->setCurrentCell(0, 0);
  for (const auto& c : cases) {
    Fit();
    ASSERT_NE(form->ShownFit(), nullptr) << c.name << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text.toStdString());
    EXPECT_FALSE(form->Stale()) << c.name;
    EXPECT_FALSE(form->StaleLabel->isVisible()) << c.name;
    const QColor text = form->PeakTable->palette().color(QPalette::Text);
    c.change();
    EXPECT_TRUE(form->Stale()) << c.name;
    EXPECT_TRUE(form->StaleLabel->isVisible()) << c.name;
    EXPECT_NE(form->PeakTable->palette().color(QPalette::Text), text) << c.name;
    EXPECT_TRUE(form->SummaryLabel->accessibleDescription().contains(form->StaleLabel->text())) << c.name;
  }
}

TEST_F(SteeredFit, BadConditionIsRefusedInAWarningBoxAndKeptAsTyped) {
  Open(Measured("four_peaks.txt"));
  form->ConditionTable->AddPeak(350);
  const struct {
    TPeakParameter parameter;
    int column;
    QString text, message;
  } cases[] = {
      {TPeakParameter::E, TConditionTable::kValueColumn, u"abc"_s, u"ピーク1 の E の値「abc」は数ではありません。"_s},
      {TPeakParameter::Tm, TConditionTable::kValueColumn, u"500"_s, u"ピーク1 の Tm 500 K は測定範囲 280〜460 K の外にあります。"_s},
      {TPeakParameter::Im, TConditionTable::kMinColumn, u"-1"_s, u"ピーク1 の Im は 0 より大きくなければなりません。"_s},
      {TPeakParameter::E, TConditionTable::kMaxColumn, u"0"_s, u"ピーク1 の E は 0 より大きくなければなりません。"_s},
  };
  for (const auto& c : cases) {
    QTableWidgetItem* cell = Condition(0, c.parameter, c.column);
    const QString before = cell->text();
    cell->setText(c.text);
    EXPECT_EQ(cell->toolTip(), c.message);
    dialogs.boxes.clear();
    form->FitButton->click();
    EXPECT_FALSE(form->Fitting());
    ASSERT_EQ(dialogs.boxes.size(), 1u) << c.text.toStdString();
    EXPECT_EQ(dialogs.boxes[0].kind, FakeDialogs::BoxKind::Warning);
    EXPECT_EQ(dialogs.boxes[0].text, c.message + u"\n当てはめは始めていません。"_s);
    EXPECT_EQ(cell->text(), c.text);
    cell->setText(before);
  }
  // Text still in a cell's editor counts: F5 fits without leaving the cell.
  Show();
  QApplication::setActiveWindow(form.get());
  QTableWidgetItem* E = Condition(0, TPeakParameter::E, TConditionTable::kValueColumn);
  form->ConditionTable->setFocus();
  form->ConditionTable->setCurrentItem(E);
  form->ConditionTable->editItem(E);
  ASSERT_NE(QApplication::focusWidget(), form->ConditionTable);
  QTest::keyClicks(QApplication::focusWidget(), u"xyz"_s);
  dialogs.boxes.clear();
  form->FitAction->trigger();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.boxes[0].text.startsWith(u"ピーク1 の E の値「xyz」は数ではありません。"_s)) << dialogs.boxes[0].text.toStdString();
  EXPECT_EQ(E->text(), u"xyz"_s);
  E->setText(QString());
  // Bounds the wrong way round, and a fixed value with none given.
  Type(0, TPeakParameter::E, TConditionTable::kMinColumn, u"1.2"_s);
  Type(0, TPeakParameter::E, TConditionTable::kMaxColumn, u"0.8"_s);
  EXPECT_EQ(Condition(0, TPeakParameter::E, 0)->toolTip(), u"ピーク1 の E の下限 1.2 が上限 0.8 より小さくありません。"_s);
  Condition(0, TPeakParameter::Im, TConditionTable::kFixedColumn)->setCheckState(Qt::Checked);
  EXPECT_EQ(Condition(0, TPeakParameter::Im, 0)->toolTip(), u"ピーク1 の Im を固定するには、値の欄に固定する値を入れてください。"_s);
  EXPECT_TRUE(dialogs.progresses.empty());
}

// The measured file's warning in Japanese, in the warnings box from the start.
TEST_F(SteeredFit, MeasuredFilesWarningIsInJapanese) {
  Open({"back.txt", ReadMeasuredCurve("300 1\n301 2\n300.5 3\n302 2\n303 1\n304 0.5\n305 0.2\n306 0.1\n307 0.05\n308 0.01\n")});
  EXPECT_EQ(form->WarningsBox->toPlainText(), u"温度が途中で下がっている行があります。点はそのまま使います。"_s);
}

TEST_F(SteeredFit, TableCopyPutsValueAndErrorInColumnsOfTheirOwn) {
  Open(Measured("four_peaks.txt"));
  Show();
  Fit();
  ASSERT_NE(form->ShownFit(), nullptr);
  QGuiApplication::clipboard()->clear();
  form->PeakTable->setFocus();
  QTest::keyClick(form->PeakTable, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  form->CopyTableAction->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
  ASSERT_TRUE(copied.endsWith(u"\r\n"_s));
  const QStringList lines = copied.chopped(2).split(u"\r\n"_s);
  ASSERT_EQ(lines.size(), 5);
  const QStringList header = lines[0].split(u'\t');
  const QStringList want = {u"ピーク"_s, u"Tm (K)"_s, u"Tm の誤差 (K)"_s, u"Im"_s, u"Im の誤差"_s, u"E (eV)"_s,
                            u"E の誤差 (eV)"_s, u"s (1/s)"_s, u"s の誤差 (1/s)"_s, u"面積"_s, u"面積の誤差"_s,
                            u"n0"_s, u"n0 の誤差"_s, u"注意"_s};
  EXPECT_EQ(header, want);
  for (int k = 0; k < 4; ++k) {
    const QStringList row = lines[k + 1].split(u'\t');
    ASSERT_EQ(row.size(), want.size()) << k;
    EXPECT_EQ(row[0], u"ピーク%1"_s.arg(k + 1));
    bool ok = false;
    EXPECT_NEAR(row[1].toDouble(&ok), kFourTm[k], 0.1);
    EXPECT_TRUE(ok) << row[1].toStdString();
    EXPECT_GT(row[2].toDouble(&ok), 0);
    EXPECT_TRUE(ok) << row[2].toStdString();
    EXPECT_NEAR(row[5].toDouble(), kFourE[k], 1e-3 * kFourE[k]);
    // To the digits the error supports, at most ten of exact data: never a full double's 15 to 17.
    for (const QString& field : row.mid(1, row.size() - 2)) {
      const QString digits = field.section(u'E', 0, 0).remove(QRegularExpression(u"[^0-9]"_s)).remove(QRegularExpression(u"^0+"_s));
      EXPECT_LE(digits.size(), 10) << field.toStdString();
    }
  }
}

TEST_F(SteeredFit, EnterFitsAndClosingAnUnsavedFitAsks) {
  Open(Measured("one_peak.txt"));
  Show();
  // Nothing to lose yet: Esc closes at once.
  QTest::keyClick(form->BetaEdit, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.boxes.empty());
  Show();

  QTest::keyClick(form->BetaEdit, Qt::Key_Return);
  EXPECT_TRUE(form->Fitting());
  while (form->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_NE(form->ShownFit(), nullptr);

  dialogs.yesNoAnswers = {false};
  QTest::keyClick(form->BetaEdit, Qt::Key_Escape);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, FakeDialogs::BoxKind::Question);
  EXPECT_TRUE(form->isVisible());
  dialogs.yesNoAnswers = {true};
  EXPECT_TRUE(form->close());
  EXPECT_EQ(dialogs.boxes.size(), 2u);

  // Saved in a report, the fit closes without a question.
  Show();
  dialogs.answers.push_back(folder.filePath(u"fit.txt"_s));
  form->SaveReportAction->trigger();
  dialogs.boxes.clear();
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The whole path from the main window: a measured file opened from the chart's menu, fitted in a
// fit window, its report copied, its second peak (E 1 eV at 350 K in the reference) sent back to
// the entries, and 計算 drawing that peak.
class FitFromTheMainWindow : public FormWithFakeDialogs {};

TEST_F(FitFromTheMainWindow, OpenFitCopySendAndCalculate) {
  dialogs->answers.push_back(FitData("four_peaks.txt"));
  form.OpenMeasured1->trigger();
  ASSERT_TRUE(dialogs->boxes.empty());
  form.FitMeasured1->trigger();
  TFitForm* fit = form.findChild<TFitForm*>();
  ASSERT_NE(fit, nullptr);
  fit->FitButton->click();
  while (fit->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();

  ASSERT_EQ(fit->PeakTable->rowCount(), 4);
  int eColumn = -1;
  for (int c = 0; c < fit->PeakTable->columnCount(); ++c)
    if (fit->PeakTable->horizontalHeaderItem(c)->text() == u"E (eV)"_s) eColumn = c;
  ASSERT_GE(eColumn, 0);
  for (int k = 0; k < 4; ++k) {
    const double E = fit->PeakTable->item(k, eColumn)->text().section(u" ± "_s, 0, 0).toDouble();
    EXPECT_NEAR(E, kFourE[k], 1e-3 * kFourE[k]) << "peak " << k + 1;
  }

  fit->CopyReportButton->click();
  const TRun run = RunTsccurve({u"--fit"_s, FitData("four_peaks.txt")});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), run.out);

  fit->PeakTable->selectRow(1);
  fit->SendPeakButton->click();
  EXPECT_NEAR(form.Edit1->text().toDouble(), 1.0, 1e-3);
  EXPECT_EQ(form.Edit4->text(), u"280"_s);
  EXPECT_EQ(form.Edit5->text(), u"460"_s);
  form.Button1->click();
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_NEAR(std::stod(form.Edit9->text().toStdString()), 350.0, 0.2);
}

}  // namespace
}  // namespace tsc
