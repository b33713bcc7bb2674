// Pictures of Chart1 as it shows on screen: PNG (its pixels) or SVG (its drawing, with the title,
// labels and legend as text), for the chart's menu and for tsccurve; the same of any widget made of
// charts (the fit's two panels).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QApplication;
class QWidget;

#include <memory>
#include <string>

#include "calc/NumberFormat.h"
#include "calc/CurvePoint.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

class TChart;

// The chart's pixels exactly as a grab of the widget shows them.
QImage ChartPicture(QWidget& chart);
// The chart as the bytes of a PNG or SVG file. Raises EWriteError when the picture cannot be
// encoded.
QByteArray ChartImageBytes(QWidget& chart, TImageFormat format);
// Writes the chart's picture to fileName the way Save writes the result file: atomically, an
// earlier file of that name left as it was on failure. Raises what WriteResultFile raises.
void WriteChartImage(QWidget& chart, const std::string& fileName, TImageFormat format);
// The same in the format of the name's suffix (see ImageFormatOfName). Raises EFCreateError for a
// name of no image format.
void WriteChartImage(QWidget& chart, const std::string& fileName);

// The application object a picture needs to be drawn: none where one exists; otherwise one on the
// offscreen platform, with no display needed, for as long as this lives. Made before any widget
// of the picture and ended after the last.
class TPictureApplication {
 public:
  TPictureApplication();
  ~TPictureApplication();
  TPictureApplication(const TPictureApplication&) = delete;
  TPictureApplication& operator=(const TPictureApplication&) = delete;

 private:
  std::unique_ptr<QApplication> application_;
};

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
  TPictureApplication application_;
  std::unique_ptr<TChart> chart_;
};

}  // namespace tsc
