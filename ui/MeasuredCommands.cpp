// The commands of Chart1's menu for a measured curve: open one (drawn as points over the chart),
// remove it, fit it in a window of its own whose peaks come back to the entries, and analyse it
// (with more measured curves) in a window of its own.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "calc/EntryFields.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "fit/MeasuredFile.h"
#include "ui/AnalysisForm.h"
#include "ui/BackgroundJob.h"
#include "ui/ErrorDisplay.h"
#include "ui/FitForm.h"
#include "ui/MeasuredReading.h"
#include "ui/NoticeTexts.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

// The measured points: navy circles, as the fit's pictures draw them.
const TSeriesStyle kMeasuredStyle{QColor(0, 0, 128), 1, true, Qt::SolidLine};
// The widest the file's name may be in the legend: a third of the chart.
constexpr int kMaxLegendNamePx = 130;
// Series1's row in the legend while a measured curve is shown, followed by its scale when scaled.
const QString kSeries1Title = QStringLiteral("計算値");
// As many points as one first-order peak without background has parameters, and one more: the
// fewest any fit takes, as tsccurve --fit asks by default.
const std::size_t kMinMeasuredPoints = 4;
// The digits a sent To, Tend and interval are written with: every multiple of a grid step that
// PeakEntriesOf gives (300.2, 0.002), never a binary tail.
constexpr int kGridEntryDigits = 12;

// A measured curve as read, and its points in temperature order for the chart.
struct TReadCurve {
  TMeasuredCurve curve;
  std::vector<double> xs, ys;
};

// The points in temperature order: ordered once here, a curve that steps back costs the chart no
// more than one that does not.
void OrderPoints(TReadCurve& read) {
  const TMeasuredCurve& curve = read.curve;
  std::vector<std::size_t> order(curve.T.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return curve.T[a] < curve.T[b]; });
  read.xs.reserve(order.size());
  read.ys.reserve(order.size());
  for (const std::size_t i : order) {
    read.xs.push_back(curve.T[i]);
    read.ys.push_back(curve.I[i]);
  }
}

// Reads the measured file, and orders its points, on a worker thread while the progress box tells
// the bytes read and answers the user; returns once the worker has ended. A cancel raises EAbort and what the
// reading raised passes on. The box is asked at least once, so a cancel at its first report
// always cancels.
TReadCurve ReadInBackground(const std::string& name, TProgress& progress) {
  TReadCurve read;  // the worker's until it has ended
  std::uint64_t done = 0;
  const auto report = [&] {
    if (!progress.Report(static_cast<qint64>(done))) throw EAbort();
  };
  RunInBackground<std::uint64_t>(
      [&](TJobChannel<std::uint64_t>& channel) {
        channel.PostAndWait(0);
        read.curve = ReadMeasuredFile(name, TTemperatureUnit::Kelvin, kMinMeasuredPoints,
                                      {TForm1::kMaxMeasuredFileBytes, true},
                                      [&](std::uint64_t bytes, std::uint64_t) { channel.PostAndWait(bytes); });
        OrderPoints(read);
      },
      [&](std::uint64_t& bytes) {
        done = bytes;
        report();
      },
      report);
  return read;
}

// The measured value at T, linearly between the points around it (xs ascending); none outside
// them or where they are not finite.
std::optional<double> MeasuredAt(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t n, double T) {
  const auto end = xs.begin() + static_cast<std::ptrdiff_t>(n);
  const auto above = std::lower_bound(xs.begin(), end, T);
  if (above == end || (*above != T && above == xs.begin())) return std::nullopt;
  const auto i = static_cast<std::size_t>(above - xs.begin());
  if (*above == T) return ys[i];
  const double x0 = xs[i - 1], x1 = xs[i];
  const double value = ys[i - 1] + (ys[i] - ys[i - 1]) * ((T - x0) / (x1 - x0));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

double CurveScaleOnto(const TFastLineSeries& measured, const TCurvePoint& top) {
  if (!(top.I > 0) || !std::isfinite(top.I)) return 1;
  const std::size_t n = measured.OrderedCount();
  std::optional<double> target = MeasuredAt(measured.XValues(), measured.YValues(), n, top.T);
  if (!target || !(*target > 0)) {
    const std::optional<TAxisRange> span = measured.FiniteYSpan();
    target = span ? std::optional<double>(span->max) : std::nullopt;
  }
  if (!target || !(*target > 0)) return 1;
  const double factor = RoundToDigits(*target / top.I, kCurveScaleDigits);
  return factor > 0 && std::isfinite(factor) ? factor : 1;
}

TMeasuredCurve ReadMeasuredCurve(TUserDialogs& dialogs, QWidget* parent, const QString& fileName) {
  const std::unique_ptr<TProgress> progress =
      dialogs.StartProgress(parent, QStringLiteral("測定曲線を読み込んでいます…"),
                            static_cast<qint64>(std::max<qint64>(0, QFileInfo(fileName).size())), TProgressCancel::Allowed);
  return std::move(ReadInBackground(fileName.toStdString(), *progress).curve);
}

void TForm1::CreateMeasuredMenu() {
  Chart1->ContextMenu()->addSeparator();
  AddChartMenuItems({
      {&TForm1::OpenMeasured1, "OpenMeasured1", u"測定曲線を開く…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
       &TForm1::OpenMeasured1Click},
      {&TForm1::ClearMeasured1, "ClearMeasured1", u"測定曲線を消す", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
       &TForm1::ClearMeasured1Click},
      {&TForm1::FitMeasured1, "FitMeasured1", u"曲線の当てはめ…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
       &TForm1::FitMeasured1Click},
      {&TForm1::AnalyseMeasured1, "AnalyseMeasured1", u"曲線の解析…", {}, &TForm1::AnalyseMeasured1Click},
  });
  ClearMeasured1->setEnabled(false);
  FitMeasured1->setEnabled(false);
  AnalyseMeasured1->setEnabled(false);

  OpenDialog2.kind = TFileDialog::Kind::Open;
  OpenDialog2.Filter = kMeasuredFileFilter;
  // A missing name reaches the reader, which says so as tsccurve does.
  OpenDialog2.FileMustExist = false;
}

void TForm1::OpenMeasured1Click() { Guard([this] { OpenMeasuredCurve(); }); }
void TForm1::ClearMeasured1Click() { Guard([this] { ClearMeasuredCurve(); }); }
void TForm1::FitMeasured1Click() { Guard([this] { OpenFitForm(); }); }
void TForm1::AnalyseMeasured1Click() { Guard([this] { OpenAnalysisForm(); }); }

void TForm1::OpenMeasuredCurve() {
  if (!UserDialogs().Execute(OpenDialog2, this)) return;
  const QString fileName = OpenDialog2.FileName;
  TReadCurve read;
  {
    const std::unique_ptr<TProgress> progress = UserDialogs().StartProgress(
        this, QStringLiteral("測定曲線を読み込んでいます…"),
        static_cast<qint64>(std::max<qint64>(0, QFileInfo(fileName).size())), TProgressCancel::Allowed);
    read = ReadInBackground(fileName.toStdString(), *progress);
  }
  TMeasuredCurve& curve = read.curve;

  // Everything that may fail is done: the earlier curve gives way to this one.
  ClearMeasuredCurve();
  const TNotices warnings = curve.warnings;
  measurement_ = TMeasurement{fileName.toStdString(), std::move(curve)};
  // A long name is shortened in its middle, so that the legend leaves the plot its room.
  const QString legendName =
      QFontMetrics(Chart1->font()).elidedText(QFileInfo(fileName).fileName(), Qt::ElideMiddle, kMaxLegendNamePx);
  measuredSeries_ = &Chart1->AddNamedSeries(legendName, kMeasuredStyle);
  measuredSeries_->AddSortedXY(read.xs.data(), read.ys.data(), read.xs.size());
  ScaleCurveOntoMeasured();
  ClearMeasured1->setEnabled(true);
  FitMeasured1->setEnabled(true);
  AnalyseMeasured1->setEnabled(true);

  // The curve is shown; what the reader noticed is told in a warning box, in Japanese by its code
  // with the reader's own words (which name the line) beside it.
  if (!warnings.empty()) {
    QStringList lines;
    for (const TNotice& w : warnings) {
      const QString text = NoticeText(w), detail = QString::fromStdString(w.text);
      lines.push_back(text == detail ? text : text + QStringLiteral("（詳細: %1）").arg(detail));
    }
    UserDialogs().ShowWarningBox(this, lines.join(QLatin1Char('\n')), ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
}

void TForm1::ClearMeasuredCurve() {
  if (measuredSeries_) Chart1->RemoveNamedSeries(*measuredSeries_);
  measuredSeries_ = nullptr;
  measurement_.reset();
  ScaleCurveOntoMeasured();
  ClearMeasured1->setEnabled(false);
  FitMeasured1->setEnabled(false);
  AnalyseMeasured1->setEnabled(false);
}

void TForm1::ScaleCurveOntoMeasured() {
  const bool scaled = measuredSeries_ && lastCalculation_ && lastCalculation_->top && Series1->Count() > 0;
  const double factor = scaled ? CurveScaleOnto(*measuredSeries_, *lastCalculation_->top) : 1;
  const QString scale = QString::fromStdString(ShortNumber(factor, numberFormat_, kCurveScaleDigits));
  Chart1->SetCurveScale(factor);
  Chart1->SetCurveTitle(factor == 1 ? kSeries1Title : kSeries1Title + QStringLiteral(" ×") + scale);
  Chart1->setAccessibleDescription(
      factor == 1 ? ChartMenuHint()
                  : QStringLiteral("計算値は %1 倍して測定曲線に重ねています。").arg(scale) + ChartMenuHint());
}

// The heating rate as entered, for the fit and analysis windows; an entry that is no number, or none
// above 0, gives the default.
double TForm1::EnteredBeta() const {
  double beta = ParseEntry(kEntryFields[FindEntryField("Beta")].defaultText, TNumberFormat());
  try {
    const double entered = ParseEntry(Edit6->text().toStdString(), numberFormat_);
    if (entered > 0) beta = entered;
  } catch (const Error&) {
  }
  return beta;
}

void TForm1::OpenFitForm() {
  if (!measurement_) return;
  // The heating rate as entered is the fit's starting choice.
  const double beta = EnteredBeta();
  auto* form = new TFitForm(*measurement_, [this]() -> TUserDialogs& { return UserDialogs(); }, numberFormat_, beta, this);
  form->OnSendPeak = [this](const TPeakEntries& peak) { Guard([&] { SetPeakEntries(peak); }); };
  form->show();
}

void TForm1::OpenAnalysisForm() {
  if (!measurement_) return;
  auto* form = new TAnalysisForm(*measurement_, [this]() -> TUserDialogs& { return UserDialogs(); }, numberFormat_,
                                 EnteredBeta(), this);
  form->show();
}

void TForm1::SetPeakEntries(const TPeakEntries& peak) {
  // Every figure to the digits it was sent with: Et, νt and β to kPeakEntryDigits (1E13 and not
  // 10000000000000), the grid's ends and step being short decimals already.
  const struct {
    TEdit* edit;
    double value;
    int digits;
  } entries[] = {{Edit1, peak.Et, kPeakEntryDigits},   {Edit2, peak.Nut, kPeakEntryDigits},
                 {Edit4, peak.To, kGridEntryDigits},   {Edit5, peak.Tend, kGridEntryDigits},
                 {Edit6, peak.Beta, kPeakEntryDigits}, {Edit8, peak.Interval, kGridEntryDigits}};
  for (const auto& e : entries) {
    if (e.edit == Edit8 && !(e.value > 0)) continue;
    e.edit->setText(QString::fromStdString(ShortNumber(e.value, numberFormat_, e.digits)));
  }
  // A sent peak starts a new comparison with the measurement: the calculated curves on the chart,
  // of other entries and scaled by other factors, go, and the peak box, which shows the largest
  // value of the curve on display, starts over; the next 計算 draws and shows the sent peak's.
  Series1->Clear();
  Edit9->clear();
  Calculator.Imax = 0;
  ScaleCurveOntoMeasured();
}

}  // namespace tsc
