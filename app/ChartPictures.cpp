// tsccurve's pictures where the build has the window's chart: Qt's application object is made, on
// the offscreen platform, only when a picture is drawn.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "calc/Errors.h"
#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"
#include "ui/chart/ChartImage.h"
#include "ui/chart/TscChart.h"
#include "ui/chart/ImageFormat.h"
#include "ui/analysischart/AnalysisChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

class TChartCurvePicture final : public TCurvePictureOutput {
 public:
  TChartCurvePicture(std::string fileName, TImageSize size, const TNumberFormat& numbers)
      : fileName_(std::move(fileName)), picture_(std::make_unique<TCurvePicture>(size, numbers)) {}

  void Add(const TCurvePoint& point) override {
    try {
      picture_->Add(point);
    } catch (...) {
      pointLost_ = true;  // the picture would lack it, so it is not written
    }
  }

  std::string Write() override {
    try {
      if (pointLost_) throw std::bad_alloc();
      errno = 0;
      picture_->Write(fileName_);
      return {};
    } catch (const EFCreateError& e) {
      return WithReason(e.what(), e.Reason());
    } catch (const EWriteError& e) {
      // errno says why the file could not be written (set to 0 before, so none is made up).
      return WithReason(fileName_ + ": " + e.what(), errno);
    } catch (const Error& e) {
      return e.what();
    } catch (const std::bad_alloc&) {
      return "not enough memory";
    } catch (...) {
      return std::string(kWriteErrorMessage);
    }
  }

 private:
  std::string fileName_;
  std::unique_ptr<TCurvePicture> picture_;
  bool pointLost_ = false;
};

// The size --size asks for, or the window's chart size.
TImageSize SizeOf(const TPictureRequest& request) {
  return request.size ? TImageSize{request.size->width, request.size->height} : TImageSize{};
}

// A maximum for the legend: three significant digits, the decimal separator of `numbers`.
QString MaximumText(double x, const TNumberFormat& numbers) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', numbers.decimalSeparator);
  return QString::fromStdString(s);
}

// Adds `values` divided by their largest value as a named series "<quantity> (最大 <max> <unit> = 1)";
// nothing is divided where the largest value is not above 0 (the legend then says so).
void AddNormalisedSeries(TChart& chart, std::span<const double> T, std::span<const double> values,
                         const QString& quantity, const QString& unit, const TSeriesStyle& style,
                         const TNumberFormat& numbers) {
  double top = 0;
  for (double v : values)
    if (std::isfinite(v)) top = std::max(top, v);
  const bool scaled = top > 0;
  std::vector<double> ys(values.begin(), values.end());
  if (scaled)
    for (double& y : ys) y /= top;
  const QString name = scaled ? QStringLiteral("%1 (最大 %2 %3 = 1)").arg(quantity, MaximumText(top, numbers), unit)
                              : QStringLiteral("%1 (最大値なし)").arg(quantity);
  chart.AddNamedSeries(name, style).AddSortedXY(T.data(), ys.data(), std::min(T.size(), ys.size()));
}

}  // namespace

bool DrawsPictures() { return true; }

std::vector<TOption> PictureOptions(TPictureRequest& request) {
  return {
      {"--image", "", true,
       [&request](std::string_view v) {
         if (!ImageFormatOfName(v)) throw TUsageError{"--image needs a .png or .svg file name (see --help)"};
         request.fileName = std::string(v);
       }},
      {"--size", "", true,
       [&request](std::string_view v) {
         const auto size = ParseImageSize(v);
         if (!size) {
           throw TUsageError{"--size needs WxH, each side 1 to " + std::to_string(kMaxImageSide) +
                             " pixels (see --help)"};
         }
         request.size = TPictureRequest::TSize{size->width, size->height};
       }},
  };
}

std::unique_ptr<TCurvePictureOutput> MakeCurvePicture(const TPictureRequest& request, const TNumberFormat& numbers) {
  if (!request.fileName) return nullptr;
  return std::make_unique<TChartCurvePicture>(*request.fileName, SizeOf(request), numbers);
}

namespace {

// Runs `draw`, which writes the picture `fileName`, and gives what went wrong as a message that
// names the file, or "" when nothing did.
template <class Draw>
std::string PictureFailure(const std::string& fileName, const Draw& draw) {
  try {
    draw();
    return {};
  } catch (const EFCreateError& e) {
    return WithReason(e.what(), e.Reason());
  } catch (const Error& e) {
    const std::string message = e.what();
    return message.find(fileName) != std::string::npos ? message : fileName + ": " + message;
  } catch (const std::bad_alloc&) {
    return fileName + ": not enough memory for the picture";
  }
}

}  // namespace

std::string WriteFitPicture(const TPictureRequest& request, const TFitResult& r, std::span<const double> T,
                            std::span<const double> I, const TNumberFormat& numbers) {
  if (!request.fileName) return {};
  const TPictureRequest::TSize size = request.size.value_or(kFitPictureSize);
  return PictureFailure(*request.fileName,
                        [&] { WriteFitPicture(r, T, I, TImageSize{size.width, size.height}, numbers, *request.fileName); });
}

std::string WriteModelPicture(const TPictureRequest& request, std::span<const double> T, std::span<const double> current,
                              std::span<const double> luminescence, const TNumberFormat& numbers) {
  if (!request.fileName) return {};
  const std::string& fileName = *request.fileName;
  return PictureFailure(fileName, [&] {
    const TPictureRequest::TSize size = request.size.value_or(kPlotPictureSize);
    TCurvePicture picture(TImageSize{size.width, size.height}, numbers);
    TChart& chart = picture.Chart();
    chart.SetTitle(QStringLiteral("シミュレーション: 電流と発光 (それぞれ最大値で正規化)"));
    chart.SetLeftAxisTitle(QStringLiteral("最大値に対する比"));
    chart.SetBottomAxisTitle(QStringLiteral("温度 T (K)"));
    chart.SetFlat(true);
    chart.SetAxisMargin(0.02);
    chart.SetLegendPlace(TLegendPlace::Top);
    AddNormalisedSeries(chart, T, current, QStringLiteral("電流I"), QStringLiteral("A"), {QColor(255, 0, 0), 2, false},
                        numbers);
    AddNormalisedSeries(chart, T, luminescence, QStringLiteral("発光L"), QStringLiteral("cm⁻³ s⁻¹"),
                        {QColor(0, 0, 160), 1, false, Qt::DashLine}, numbers);
    picture.Write(fileName);
  });
}

std::string WriteAnalysisPicture(const TPictureRequest& request, const TStraightLinePlot& plot,
                                 const TNumberFormat& numbers) {
  if (!request.fileName) return {};
  const std::string& fileName = *request.fileName;
  return PictureFailure(fileName, [&] {
    const TPictureRequest::TSize size = request.size.value_or(kPlotPictureSize);
    TCurvePicture picture(TImageSize{size.width, size.height}, numbers);
    DrawStraightLinePlot(picture.Chart(), plot);
    picture.Write(fileName);
  });
}

}  // namespace tsc
