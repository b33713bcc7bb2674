// The commands of Chart1's menu: the chart's picture saved to a file or copied, the series' points
// saved as CSV, and the last calculation's peak report copied as text.
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/CurveWriters.h"
#include "calc/Errors.h"
#include "calc/PeakAnalysis.h"
#include "ui/BackgroundJob.h"
#include "ui/CalculationFeed.h"
#include "ui/chart/ChartImage.h"
#include "ui/chart/FastLineSeries.h"
#include "resultfile/ResultFile.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

// Points converted from the series' X and Y values at a time: a long series is never copied whole.
constexpr std::size_t kCsvBlockPoints = 1 << 16;

// The series' points, in its X order, in the CSV form of points without inputs (the chart may hold
// points of several calculations and the first (0,0)). Each block is written by WriteCurveCsv, and
// the header it starts every block with is passed on only once. Reports the points written to
// `progress` before each block; a cancel raises EAbort.
void WriteSeriesCsv(const TFastLineSeries& series, const TTextSink& sink, TProgress& progress) {
  std::string header;
  WriteCurveCsv({}, nullptr, [&](std::string_view piece) { header += piece; });
  sink(header);
  const std::vector<double>& xs = series.XValues();
  const std::vector<double>& ys = series.YValues();
  std::vector<TCurvePoint> block;
  block.reserve(std::min(kCsvBlockPoints, xs.size()));
  for (std::size_t start = 0; start < xs.size(); start += kCsvBlockPoints) {
    if (!progress.Report(static_cast<qint64>(start))) throw EAbort();
    const std::size_t end = std::min(xs.size(), start + kCsvBlockPoints);
    block.clear();
    for (std::size_t i = start; i < end; ++i) block.push_back({xs[i], ys[i]});
    std::size_t headerLeft = header.size();
    WriteCurveCsv(block, nullptr, [&](std::string_view piece) {
      const std::size_t skipped = std::min(headerLeft, piece.size());
      headerLeft -= skipped;
      piece.remove_prefix(skipped);
      if (!piece.empty()) sink(piece);
    });
  }
}

// Raised from OnPoint to end a calculation once it has delivered what the first one did.
struct TEnoughPoints {};

// The first `count` points of the calculation of p, as that calculation delivered them: the
// computation is deterministic, so computing them again costs less than keeping them. An error
// the first calculation ended with ends this one at the same point and is not raised again; nor
// is an overflow reported twice. The points are computed on a worker thread and taken on the
// calling one, which reports to `progress` as the calculation does; a cancel raises EAbort.
std::vector<TCurvePoint> ComputeAgain(const TTscParameters& p, std::size_t count, TProgress& progress) {
  std::vector<TCurvePoint> points;
  if (count == 0) return points;
  points.reserve(count);
  const auto job = [p, count](TJobChannel<TCurvePoint>& channel) {
    TTscCalculator calculator;
    std::size_t posted = 0;
    calculator.OnPoint = [&](const TCurvePoint& point) {
      channel.Post(point);
      if (++posted == count) throw TEnoughPoints();
    };
    try {
      calculator.Calculate(p);
    } catch (const TEnoughPoints&) {
    } catch (const Error&) {
    }
  };
  const auto take = [&](TCurvePoint& point) {
    if (!points.empty() && points.size() % kPointsPerProgressReport == 0 &&
        !progress.Report(static_cast<qint64>(points.size()))) {
      throw EAbort();
    }
    points.push_back(point);
  };
  RunInBackground<TCurvePoint>(job, take);
  return points;
}

}  // namespace

void TForm1::SaveImage1Click() { Guard([this] { SaveChartImage(); }); }
void TForm1::CopyImage1Click() { Guard([this] { CopyChartImage(); }); }
void TForm1::SaveCsv1Click() { Guard([this] { SaveChartCsv(); }); }
void TForm1::CopyReport1Click() { Guard([this] { CopyPeakReport(); }); }

void TForm1::SaveChartImage() {
  SaveDialog2.FileName = QStringLiteral("chart.png");
  SaveDialog2.FilterIndex = 0;
  if (!UserDialogs().Execute(SaveDialog2, this)) return;
  const std::string fileName = SaveDialog2.FileName.toStdString();
  // A name that says .png or .svg is written so; any other takes the format of the chosen filter.
  const TImageFormat format = ImageFormatOfName(fileName).value_or(
      SaveDialog2.FilterIndex == 1 ? TImageFormat::Svg : TImageFormat::Png);
  WriteChartImage(*Chart1, fileName, format);
}

void TForm1::CopyChartImage() { QGuiApplication::clipboard()->setImage(ChartPicture(*Chart1)); }

void TForm1::SaveChartCsv() {
  SaveDialog3.FileName = QStringLiteral("chart.csv");
  if (!UserDialogs().Execute(SaveDialog3, this)) return;
  const TFastLineSeries& series = *Series1;
  const std::unique_ptr<TProgress> progress = UserDialogs().StartProgress(
      this, QStringLiteral("CSV を保存しています…"), static_cast<qint64>(series.Count()),
      TProgressCancel::Allowed);
  // A cancel ends the writing like a failure: the earlier file stays as it was.
  WriteResultFile(SaveDialog3.FileName.toStdString(),
                  [&](const TTextSink& write) { WriteSeriesCsv(series, write, *progress); });
}

void TForm1::CopyPeakReport() {
  if (!lastCalculation_) return;
  const TTscParameters& p = lastCalculation_->parameters;
  const std::size_t count = lastCalculation_->points;
  const std::unique_ptr<TProgress> progress = UserDialogs().StartProgress(
      this, QStringLiteral("ピーク解析をしています…"), static_cast<qint64>(count),
      TProgressCancel::Allowed);
  const TPeakReport report = AnalyzePeak(ComputeAgain(p, count, *progress), p);
  QGuiApplication::clipboard()->setText(QString::fromStdString(PeakReportText(report, numberFormat_)));
}

}  // namespace tsc
