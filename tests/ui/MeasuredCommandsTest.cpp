// The measured curve in the window: opened from Chart1's menu through the fake dialogs, drawn
// over the simulation, removed, refused when bad, and fitted in a window whose peaks come back
// to the entries. The figures come from the reference curves of tests/fit/data (made by
// tests/calc/reference_fit.py).
#include <QPointer>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calc/ResultText.h"
#include "fit/FitFigures.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "tests/ui/RunTsccurve.h"
#include "ui/ErrorDisplay.h"
#include "ui/FitConditions.h"
#include "ui/FitForm.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kFourPeaks = QStringLiteral(TSC_FIT_DATA "/four_peaks.txt");
// four_peaks.txt: 256 points from 280 K to 460 K; its largest peak (E 1.25 eV) reaches this.
constexpr double kFourPeaksMaximum = 9.483498765256652e-14;
const QColor kNavy(0, 0, 128);

int PixelsOf(const QImage& image, const QColor& colour) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) count += rgb.pixelColor(x, y) == colour;
  return count;
}

class MeasuredCurve : public FormWithFakeDialogs {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QString Path(const QString& name) const { return folder.filePath(name); }
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Path(name);
  }
  // A copy of the four-peak reference under a name with a blank.
  QString FourPeaks() {
    const QString path = Path(u"four peaks.txt"_s);
    if (!QFile::exists(path)) {
      EXPECT_TRUE(QFile::copy(kFourPeaks, path));
    }
    return path;
  }
  void Open(const QString& path) {
    dialogs->answers.push_back(path);
    form.OpenMeasured1->trigger();
  }
  QImage Chart() { return form.Chart1->grab().toImage(); }
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at) {
    QMouseEvent event(type, at, form.Chart1->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Chart1, &event);
  }
  void Drag(Qt::MouseButton button, QPointF from, QPointF to) {
    Mouse(QEvent::MouseButtonPress, button, button, from);
    Mouse(QEvent::MouseMove, Qt::NoButton, button, to);
    Mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, to);
  }
  std::string CsvOfTheChart() {
    const QString path = Path(u"chart-%1.csv"_s.arg(++csvFiles));
    dialogs->answers.push_back(path);
    form.SaveCsv1->trigger();
    return ReadBytes(path);
  }
  static TFitForm* OpenFitForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFitForm*>(w); f && f->isVisible()) return f;
    return nullptr;
  }

  QTemporaryDir folder;
  int csvFiles = 0;
};

TEST_F(MeasuredCurve, IsDrawnAsPointsOverTheSimulationWithItsNameInTheLegend) {
  form.Button1->click();
  const QImage simulated = Chart();
  const std::string csv = CsvOfTheChart();
  const std::size_t series1 = form.Series1->Count();
  EXPECT_EQ(PixelsOf(simulated, kNavy), 0);

  Open(FourPeaks());
  ASSERT_EQ(dialogs->shown.size(), 2u);
  const TFileDialog& shown = dialogs->shown.back();
  EXPECT_EQ(shown.kind, TFileDialog::Kind::Open);
  // The first filter, shown at first, lists the files measurements come in, CSV among them.
  EXPECT_EQ(shown.FilterIndex, 0);
  EXPECT_EQ(shown.Filter.section(u";;"_s, 0, 0), u"測定データ (*.csv *.txt *.dat *.tsv *.asc)"_s);
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_TRUE(form.Measurement().has_value());
  EXPECT_EQ(QString::fromStdString(form.Measurement()->FileName), FourPeaks());
  const TMeasuredCurve& curve = form.Measurement()->Curve;
  ASSERT_EQ(curve.T.size(), 256u);
  EXPECT_EQ(curve.T.front(), 280.0);
  EXPECT_EQ(curve.I.front(), 2.87499270238168e-15);  // the first line of the file
  EXPECT_EQ(curve.T.back(), 460.0);

  // Series1 stays, drawn scaled onto the measurement; the legend names both, the simulation with
  // its scale; the axes take in the simulation (from 0 K, its first point) and the measurement up
  // to 460 K and its largest peak.
  EXPECT_EQ(form.Series1->Count(), series1);
  const std::vector<std::string> legend = form.Chart1->LegendTexts();
  ASSERT_EQ(legend.size(), 2u);
  EXPECT_EQ(legend[0].rfind("計算値 ×", 0), 0u) << legend[0];
  EXPECT_EQ(legend[1], "four peaks.txt");
  const TAxisRange x = form.Chart1->BottomAxisRange();
  const TAxisRange y = form.Chart1->LeftAxisRange();
  EXPECT_LE(x.min, 0.0);
  EXPECT_GE(x.max, 460.0);
  EXPECT_GE(y.max, 0.99 * kFourPeaksMaximum);
  EXPECT_GE(y.max, 0.99 * form.Calculator.Imax * form.Chart1->CurveScale());
  EXPECT_GT(PixelsOf(Chart(), kNavy), 100);
  EXPECT_TRUE(form.ClearMeasured1->isEnabled());
  EXPECT_TRUE(form.FitMeasured1->isEnabled());

  // The chart's CSV holds the simulation, as before.
  EXPECT_EQ(CsvOfTheChart(), csv);
  // A left drag zooms on the measured peaks, which stay drawn, and a drag back undoes it.
  const QImage both = Chart();
  const QRectF plot = form.Chart1->Geometry().plot;
  const QPointF from = form.Chart1->ToPixel(300, y.max), to = form.Chart1->ToPixel(440, 0);
  Drag(Qt::LeftButton, from, to);
  ASSERT_FALSE(form.Chart1->AutomaticScale());
  EXPECT_NEAR(form.Chart1->BottomAxisRange().min, 300, 5);
  const int zoomed = PixelsOf(Chart(), kNavy);
  EXPECT_GT(zoomed, PixelsOf(both, kNavy));
  Drag(Qt::LeftButton, plot.center(), plot.center() - QPointF(40, 40));
  EXPECT_TRUE(form.Chart1->AutomaticScale());
  EXPECT_EQ(Chart(), both);

  // 消す removes only the measured curve: the chart is as it was.
  form.ClearMeasured1->trigger();
  EXPECT_FALSE(form.Measurement().has_value());
  EXPECT_EQ(form.Series1->Count(), series1);
  EXPECT_EQ(Chart(), simulated);
  EXPECT_FALSE(form.ClearMeasured1->isEnabled());
  EXPECT_FALSE(form.FitMeasured1->isEnabled());
}

TEST_F(MeasuredCurve, AnotherFileTakesItsPlaceAndClearRemovesIt) {
  Open(FourPeaks());
  const QString one = Write(u"one.csv"_s, "T (K),I\n300,1\n301,2\n302,3\n303,2\n304,1\n");
  Open(one);
  EXPECT_EQ(QString::fromStdString(form.Measurement()->FileName), one);
  EXPECT_EQ(form.Chart1->LegendTexts(), (std::vector<std::string>{"計算値", "one.csv"}));
  EXPECT_LT(form.Chart1->BottomAxisRange().max, 460.0);

  form.Button2->click();
  EXPECT_FALSE(form.Measurement().has_value());
  EXPECT_TRUE(form.Chart1->LegendTexts().empty());
  EXPECT_FALSE(form.FitMeasured1->isEnabled());
  EXPECT_EQ(PixelsOf(Chart(), kNavy), 0);
}

TEST_F(MeasuredCurve, ALongNameIsShortenedInTheLegendAndThePlotKeepsItsRoom) {
  form.Button1->click();
  const double plotWidth = form.Chart1->Geometry().plot.width();
  const QString name = QString(120, u'a') + u"-end.txt"_s;
  Open(Write(name, "300 1\n301 2\n302 3\n303 2\n304 1\n"));
  ASSERT_TRUE(form.Measurement().has_value());
  EXPECT_EQ(QString::fromStdString(form.Measurement()->FileName), Path(name));
  const QString row = QString::fromStdString(form.Chart1->LegendTexts().back());
  EXPECT_TRUE(row.startsWith(u"aaa"_s) && row.endsWith(u"-end.txt"_s) && row.size() < 40) << row.toStdString();
  EXPECT_GT(form.Chart1->Geometry().plot.width(), plotWidth / 2);
}

TEST_F(MeasuredCurve, AWarningIsToldAndTheCurveShown) {
  Open(Write(u"back.txt"_s, "300 1\n301 2\n302 3\n301.5 2\n304 1\n"));
  ASSERT_TRUE(form.Measurement().has_value());
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].kind, FakeDialogs::BoxKind::Warning);
  EXPECT_TRUE(dialogs->boxes[0].text.startsWith(u"温度が途中で下がっている行があります"_s)) << dialogs->boxes[0].text.toStdString();
  EXPECT_TRUE(dialogs->boxes[0].text.contains(u"line 4"_s)) << dialogs->boxes[0].text.toStdString();
}

// Each bad file shows tsccurve's message in the error box and changes nothing: the curve shown
// before, the chart, the list and the entries stay as they were.
TEST_F(MeasuredCurve, ABadFileShowsTsccurvesMessageAndChangesNothing) {
  form.Button1->click();
  Open(FourPeaks());
  const QImage before = Chart();
  const std::string list = form.Memo1->Text();
  const QString et = form.Edit1->text();

  ::mkfifo(Path(u"fifo"_s).toLocal8Bit().constData(), 0600);
  {
    QFile huge(Path(u"huge.txt"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(static_cast<qint64>(TForm1::kMaxMeasuredFileBytes) + 1));
  }
  const struct {
    const char* name;
    QString path;
    std::string message;  // after the path
  } cases[] = {
      {"not a number", Write(u"word.txt"_s, "T I\n300 1\n301 abc\n"), ": line 3: 'abc' is not a number"},
      {"one column", Write(u"one.txt"_s, "300 1\n301\n"), ": line 2: the intensity column is missing"},
      {"not finite", Write(u"nan.txt"_s, "300 1\n301 nan\n"), ": line 2: the value 'nan' is not finite"},
      {"too few points", Write(u"few.txt"_s, "300 1\n301 2\n302 1\n"), ": 3 points read; at least 4 are needed"},
      {"empty", Write(u"empty.txt"_s, ""), ": 0 points read; at least 4 are needed"},
      {"larger than the window reads", Path(u"huge.txt"_s), ": the file is larger than 67108864 bytes"},
  };
  const struct {
    const char* name;
    QString path;
    std::string reason;
  } unreadable[] = {
      {"missing", Path(u"none.txt"_s), "No such file or directory"},
      {"a directory", folder.path(), "Is a directory"},
      {"a FIFO", Path(u"fifo"_s), "not a regular file"},
  };
  std::vector<std::pair<QString, std::string>> all;
  for (const auto& c : cases) all.emplace_back(c.path, c.path.toStdString() + c.message);
  for (const auto& c : unreadable) all.emplace_back(c.path, "cannot read " + c.path.toStdString() + ": " + c.reason);
  for (const auto& [path, message] : all) {
    SCOPED_TRACE(message);
    dialogs->boxes.clear();
    Open(path);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text, ErrorBoxText(message));
    EXPECT_EQ(dialogs->boxes[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(form.Measurement().has_value());
    EXPECT_EQ(QString::fromStdString(form.Measurement()->FileName), FourPeaks());
    EXPECT_EQ(Chart(), before);
    EXPECT_EQ(form.Memo1->Text(), list);
    EXPECT_EQ(form.Edit1->text(), et);
  }

  // tsccurve says the same of the same files.
  for (const auto& [path, message] : {all.front(), all[all.size() - 2]}) {  // a word; the directory
    const TRun tsccurve = RunTsccurve({u"--fit"_s, path});
    EXPECT_EQ(tsccurve.exitCode, 2);
    EXPECT_EQ(tsccurve.err, "tsccurve: " + message + "\n");
  }
}

TEST_F(MeasuredCurve, ACancelledReadingChangesNothing) {
  Open(FourPeaks());
  const QImage before = Chart();
  dialogs->progresses.clear();
  dialogs->cancelAtReport = 1;
  Open(Write(u"other.txt"_s, "300 1\n301 2\n302 3\n303 2\n304 1\n"));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(dialogs->progresses.size(), 1u);
  EXPECT_EQ(dialogs->progresses[0].caption, u"測定曲線を読み込んでいます…"_s);
  EXPECT_EQ(QString::fromStdString(form.Measurement()->FileName), FourPeaks());
  EXPECT_EQ(Chart(), before);
}

// Closing the main window closes its fit windows, and one that holds conditions no report saved
// asks first: いいえ keeps both windows open.
TEST_F(MeasuredCurve, ClosingAsksForAFitWindowsUnsavedWork) {
  Open(FourPeaks());
  form.FitMeasured1->trigger();
  QPointer<TFitForm> fit = OpenFitForm();
  ASSERT_NE(fit, nullptr);
  fit->ConditionTable->AddPeak(350);
  ASSERT_TRUE(fit->HoldsUnsavedWork());
  dialogs->yesNoAnswers = {false};
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(fit.isNull());
  dialogs->yesNoAnswers = {true};
  EXPECT_TRUE(form.close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(fit.isNull());
}

// The fit window opens for the curve shown; a peak it sends sets the entries, and 計算 computes
// with them: the second peak of the reference (E 1 eV, s for Tm 350 K at β 2) peaks at 350 K.
TEST_F(MeasuredCurve, AFittedPeakSetsTheEntriesThat計算Uses) {
  EXPECT_FALSE(form.FitMeasured1->isEnabled());
  form.FitMeasured1->trigger();
  EXPECT_EQ(OpenFitForm(), nullptr);

  Open(FourPeaks());
  form.FitMeasured1->trigger();
  TFitForm* fit = OpenFitForm();
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->parentWidget(), &form);
  EXPECT_TRUE(fit->isWindow());
  ASSERT_TRUE(fit->OnSendPeak);

  fit->OnSendPeak({.Et = 1.0, .Nut = 46933410648151.195, .Beta = 2, .To = 280, .Tend = 460});
  EXPECT_EQ(form.Edit1->text(), u"1"_s);
  EXPECT_EQ(form.Edit6->text(), u"2"_s);
  EXPECT_EQ(form.Edit2->text(), u"4.69334E13"_s);  // to six digits
  EXPECT_EQ(form.Edit4->text(), u"280"_s);
  EXPECT_EQ(form.Edit5->text(), u"460"_s);
  form.Button1->click();
  EXPECT_TRUE(dialogs->boxes.empty());
  const std::string list = form.Memo1->Text();
  EXPECT_EQ(list.substr(0, 5), "280.0");
  EXPECT_EQ(form.Memo1->LineCount(), 901u);
  const double peakT = std::stod(form.Edit9->text().toStdString());
  EXPECT_NEAR(peakT, 350.0, 0.2);
  // The measured curve stays over the new simulation.
  EXPECT_EQ(form.Chart1->LegendTexts().back(), "four peaks.txt");
  // A second fit window opens beside the first; both close with the main window.
  form.FitMeasured1->trigger();
  EXPECT_EQ(form.findChildren<TFitForm*>().size(), 2);
}

// one_peak.txt (E 1 eV, Tm near 380 K, 300 to 440 K) in counts, its largest about 1570: a
// simulated curve of about 1E-13 drawn unscaled would lie flat on the axis under it.
constexpr double kCountsPerUnit = 2.5e16;

// A peak fitted at β 8.4 K/min and sent to a window at β 2 takes the rate with it, and a grid over
// the measurement, all in short numbers; the peak box no longer shows the earlier maximum. 計算 then
// puts the peak on the fitted Tm within one grid step, and the chart draws it alone (the earlier
// curve went with the sending) scaled onto the measurement, its factor in the legend: its top
// meets the measured peak.
TEST_F(MeasuredCurve, APeakFittedAtAnotherRateLandsOnItsTmAndOnTheMeasuredPeak) {
  form.Button1->click();
  ASSERT_FALSE(form.Edit9->text().isEmpty());
  QFile reference(QStringLiteral(TSC_FIT_DATA "/one_peak.txt"));
  ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
  QByteArray counts;
  double measuredTop = 0;
  for (const QByteArray& line : reference.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2 || line.startsWith('#') || line.startsWith('T')) continue;
    const double I = fields[1].toDouble() * kCountsPerUnit;
    measuredTop = std::max(measuredTop, I);
    counts += fields[0] + ' ' + QByteArray::number(I, 'g', 17) + '\n';
  }
  Open(Write(u"counts.txt"_s, counts));
  form.FitMeasured1->trigger();
  TFitForm* fit = OpenFitForm();
  ASSERT_NE(fit, nullptr);
  fit->BetaEdit->setText(u"8.4"_s);
  fit->PeakCountBox->setCurrentIndex(1);  // one peak
  fit->FitButton->click();
  while (fit->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_NE(fit->ShownFit(), nullptr);
  ASSERT_EQ(fit->ShownFit()->model.peaks.size(), 1u);
  const double fittedTm = fit->ShownFit()->model.peaks[0].Tm;
  EXPECT_NEAR(fittedTm, 380, 1);
  fit->PeakTable->setCurrentCell(0, 0);
  ASSERT_TRUE(fit->SendPeakButton->isEnabled());
  fit->SendPeakButton->click();

  EXPECT_EQ(form.Edit6->text(), u"8.4"_s);
  EXPECT_EQ(form.Edit4->text(), u"300"_s);
  EXPECT_EQ(form.Edit5->text(), u"440"_s);
  EXPECT_EQ(form.Edit8->text(), u"0.2"_s);  // 140 K / 500 = 0.28
  // Et and νt to six significant digits at most: "1.00036", "4.25731E13".
  for (const TEdit* edit : {form.Edit1, form.Edit2}) {
    const QString mantissa = edit->text().section(u'E', 0, 0).remove(u'.').remove(u'-');
    EXPECT_LE(mantissa.size(), 7) << edit->text().toStdString();
  }
  EXPECT_TRUE(form.Edit9->text().isEmpty()) << form.Edit9->text().toStdString();
  // The earlier calculation leaves the chart, which shows the measurement alone until 計算.
  EXPECT_EQ(form.Series1->Count(), 0u);
  EXPECT_EQ(form.Chart1->LegendTexts(), (std::vector<std::string>{"計算値", "counts.txt"}));

  form.Button1->click();
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(form.Memo1->LineCount(), 701u);
  EXPECT_EQ(form.Series1->Count(), 701u);
  EXPECT_EQ(form.Chart1->BottomAxisRange(), (TAxisRange{300, 440}));
  const QStringList peak = form.Edit9->text().split(u' ', Qt::SkipEmptyParts);
  ASSERT_EQ(peak.size(), 2);
  EXPECT_NEAR(peak[0].toDouble(), fittedTm, 0.2);

  const std::vector<std::string> legend = form.Chart1->LegendTexts();
  ASSERT_EQ(legend.size(), 2u);
  const double scale = form.Chart1->CurveScale();
  EXPECT_EQ(QString::fromStdString(legend[0]), u"計算値 ×"_s + QString::fromStdString(ShortNumber(scale, TNumberFormat{}, 2)));
  // The factor is written to two digits: the drawn top lies within 5 % of the measured one.
  EXPECT_NEAR(scale * peak[1].toDouble() / measuredTop, 1, 0.05);
  // The simulation's line reaches the upper half of the plot, where the measured peak is.
  const QRectF plot = form.Chart1->Geometry().plot;
  const QImage image = Chart();
  int upperRed = 0;
  for (int y = static_cast<int>(plot.top()); y < static_cast<int>(plot.center().y()); ++y)
    for (int x = static_cast<int>(plot.left()); x < static_cast<int>(plot.right()); ++x)
      upperRed += image.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_GT(upperRed, 20);
  // Saved to look at where TSC_MAIN_PICTURES names a folder.
  if (const char* pictures = std::getenv("TSC_MAIN_PICTURES"))
    form.grab().save(QString::fromLocal8Bit(pictures) + u"/main_sent_peak.png"_s);
}

// A fit runs without blocking the main window: its progress box asks to block no window, and a
// 計算 started meanwhile runs to its end behind a box of its own, the fit after it.
TEST_F(MeasuredCurve, TheMainWindowComputesWhileAFitRuns) {
  Open(FourPeaks());
  form.FitMeasured1->trigger();
  TFitForm* fit = OpenFitForm();
  ASSERT_NE(fit, nullptr);
  fit->FitButton->click();
  ASSERT_TRUE(fit->Fitting());
  ASSERT_EQ(dialogs->progresses.back().caption, u"当てはめています…"_s);
  EXPECT_EQ(dialogs->progresses.back().modality, TProgressModality::Modeless);

  form.Button1->click();
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(form.Memo1->LineCount(), 1001u);
  EXPECT_EQ(dialogs->progresses.back().caption, u"計算しています…"_s);
  EXPECT_EQ(dialogs->progresses.back().modality, TProgressModality::Application);
  while (fit->Fitting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_NE(fit->ShownFit(), nullptr);
  EXPECT_EQ(fit->ShownFit()->model.peaks.size(), 4u);
}

TEST_F(MeasuredCurve, TheMenuItemsAreNamedAfterTheExistingOnes) {
  const QList<QAction*> actions = form.Chart1->ContextMenu()->actions();
  ASSERT_GE(actions.size(), 5);
  const QList<QAction*> last = actions.mid(actions.size() - 4);
  EXPECT_EQ(last, (QList<QAction*>{form.OpenMeasured1, form.ClearMeasured1, form.FitMeasured1, form.AnalyseMeasured1}));
  EXPECT_TRUE(actions[actions.size() - 5]->isSeparator());
  // Screen readers hear each item by its caption.
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(form.Chart1->ContextMenu());
  ASSERT_NE(menu, nullptr);
  std::vector<QString> names;
  for (int i = 0; i < menu->childCount(); ++i) names.push_back(menu->child(i)->text(QAccessible::Name));
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<QString>(names.end() - 4, names.end()),
            (std::vector<QString>{u"測定曲線を開く…"_s, u"測定曲線を消す"_s, u"曲線の当てはめ…"_s, u"曲線の解析…"_s}));
}

class ShownMeasuredCurve : public MeasuredCurve {
 protected:
  void SetUp() override {
    MeasuredCurve::SetUp();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
};

// The three keys work from the entries and from the result list, and type nothing.
TEST_F(ShownMeasuredCurve, CtrlShiftOOpensDRemovesAndFFits) {
  for (QWidget* control : std::initializer_list<QWidget*>{form.Edit1, form.Memo1}) {
    control->setFocus(Qt::TabFocusReason);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    SCOPED_TRACE(focused->objectName().toStdString());
    dialogs->answers.push_back(FourPeaks());
    QTest::keyClick(focused, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form.Measurement().has_value());

    QTest::keyClick(focused, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    TFitForm* fit = OpenFitForm();
    ASSERT_NE(fit, nullptr);
    fit->close();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    focused->setFocus(Qt::TabFocusReason);

    QTest::keyClick(focused, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(form.Measurement().has_value());
  }
  EXPECT_EQ(form.Edit1->text(), u"0.8"_s);
  EXPECT_EQ(form.Memo1->Text(), "\r\n");
  EXPECT_TRUE(dialogs->boxes.empty());
}

// Shift+F10 and the menu key open Chart1's menu from the entries and the result list, where the
// chart, which takes no focus, is told of by its tooltip and to a screen reader; the list is
// known by its heading.
TEST_F(ShownMeasuredCurve, TheChartsMenuOpensFromTheKeyboardAndIsToldOf) {
  QMenu* menu = form.Chart1->ContextMenu();
  for (QWidget* control : std::initializer_list<QWidget*>{form.Edit1, form.Memo1}) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
      control->setFocus(Qt::TabFocusReason);
      SCOPED_TRACE(control->objectName().toStdString() + " " + QKeySequence(key | modifiers).toString().toStdString());
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
      EXPECT_TRUE(menu->isVisible());
      EXPECT_TRUE(form.Chart1->rect().contains(form.Chart1->mapFromGlobal(menu->pos())));
      menu->close();
      form.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
  }
  EXPECT_EQ(form.Edit1->text(), u"0.8"_s);
  for (const QString& told : {form.Chart1->toolTip(), form.Chart1->accessibleDescription()})
    for (const QString& part : {u"右クリック"_s, u"Shift+F10"_s, u"メニューキー"_s, u"当てはめ"_s, u"解析"_s})
      EXPECT_TRUE(told.contains(part)) << told.toStdString() << " lacks " << part.toStdString();

  const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  EXPECT_EQ(name(form.Memo1), u"測定結果"_s);
  EXPECT_EQ(name(form.Chart1), TChart::TitleText());
  for (TLabel* label : form.findChildren<TLabel*>())
    EXPECT_EQ(name(label), label->text()) << label->objectName().toStdString();
}

}  // namespace
}  // namespace tsc
