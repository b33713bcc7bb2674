#include "ui/chart/ChartImage.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>

#include <memory>

#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"
#include "ui/chart/TscChart.h"

namespace tsc {

QImage ChartPicture(QWidget& chart) { return chart.grab().toImage(); }

QByteArray ChartImageBytes(QWidget& chart, TImageFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (format == TImageFormat::Png) {
    QImageWriter writer(&buffer, "png");
    if (!writer.write(ChartPicture(chart))) throw EWriteError();
    return bytes;
  }
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(chart.size());
  svg.setViewBox(QRect(QPoint(0, 0), chart.size()));
  // Pixels at 96 per inch, so that the drawing's 12-pixel fonts stay 12 pixels.
  svg.setResolution(96);
  svg.setTitle(TChart::TitleText());
  {
    QPainter painter;
    if (!painter.begin(&svg)) throw EWriteError();
    // The chart paints every pixel of itself: no window background under it.
    chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  if (bytes.isEmpty()) throw EWriteError();
  return bytes;
}

void WriteChartImage(QWidget& chart, const std::string& fileName, TImageFormat format) {
  const QByteArray bytes = ChartImageBytes(chart, format);
  WriteResultFile(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void WriteChartImage(QWidget& chart, const std::string& fileName) {
  const std::optional<TImageFormat> format = ImageFormatOfName(fileName);
  if (!format) throw EFCreateError(fileName);
  WriteChartImage(chart, fileName, *format);
}

namespace {
QtMessageHandler gOuterMessageHandler = nullptr;

// Qt's start-up looks for a file in the session's runtime folder (XDG_RUNTIME_DIR) and warns when
// there is none, as in a script run by cron or over ssh; a picture drawn off screen needs no
// session, so that one warning is dropped and every other message passes.
void DropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (gOuterMessageHandler != nullptr) gOuterMessageHandler(type, context, message);
}
}  // namespace

TPictureApplication::TPictureApplication() {
  if (QCoreApplication::instance() == nullptr) {
    // Drawn off screen, with no display needed; the arguments outlive the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tsccurve";
    static char* argv[] = {name, nullptr};
    gOuterMessageHandler = qInstallMessageHandler(DropRuntimeFolderWarning);
    application_ = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(gOuterMessageHandler);
  }
}

TPictureApplication::~TPictureApplication() = default;

TCurvePicture::TCurvePicture(TImageSize size, const TNumberFormat& numbers) {
  chart_ = std::make_unique<TChart>();
  chart_->SetNumberFormat(numbers);
  chart_->resize(size.width, size.height);
}

// The chart goes before the application object it was made with.
TCurvePicture::~TCurvePicture() { chart_.reset(); }

void TCurvePicture::Add(const TCurvePoint& point) { chart_->Curve().AddXY(point.T, point.I); }

void TCurvePicture::Write(const std::string& fileName) { WriteChartImage(*chart_, fileName); }

}  // namespace tsc
