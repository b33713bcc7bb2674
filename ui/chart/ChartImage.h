// Pictures of Chart1 as it shows on screen: PNG (its pixels) or SVG (its drawing, with the title,
// labels and legend as text), for the chart's menu and for tsccurve.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QApplication;

#include <memory>
#include <string>

#include "calc/NumberFormat.h"
#include "calc/CurvePoint.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

class TChart;

// The chart's pixels exactly as a grab of the widget shows them.
QImage ChartPicture(TChart& chart);
// The chart as the bytes of a PNG or SVG file. Raises EWriteError when the picture cannot be
// encoded.
QByteArray ChartImageBytes(TChart& chart, TImageFormat format);
// Writes the chart's picture to fileName the way Save writes the result file: atomically, an
// earlier file of that name left as it was on failure. Raises what WriteResultFile raises.
void WriteChartImage(TChart& chart, const std::string& fileName, TImageFormat format);

// The picture of a computed curve alone, as the window's chart shows it after CLEAR and 計算 when
// the chart has that size, its numbers written in `numbers`; for tsccurve's --image, which adds the
// points as they are computed. Works without a display: where no application object exists, one on the offscreen
// platform is made for the drawing and lives as long as this.
class TCurvePicture {
 public:
  TCurvePicture(TImageSize size, const TNumberFormat& numbers);
  ~TCurvePicture();
  TCurvePicture(const TCurvePicture&) = delete;
  TCurvePicture& operator=(const TCurvePicture&) = delete;

  void Add(const TCurvePoint& point);
  // The chart drawn, for pictures of more than one curve (see TChart::AddNamedSeries).
  TChart& Chart() { return *chart_; }
  // Writes the picture to fileName in the format of its suffix (see ImageFormatOfName). Raises
  // EFCreateError for a name of no image format, and what WriteChartImage raises.
  void Write(const std::string& fileName);

 private:
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<TChart> chart_;
};

}  // namespace tsc
