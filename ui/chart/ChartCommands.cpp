// The commands of Chart1's menu: the chart's picture saved to a file or copied.
#include <QClipboard>
#include <QGuiApplication>

#include "ui/chart/ChartImage.h"
#include "ui/Unit1.h"

namespace tsc {

void TForm1::SaveImage1Click() { Guard([this] { SaveChartImage(); }); }
void TForm1::CopyImage1Click() { Guard([this] { CopyChartImage(); }); }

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

}  // namespace tsc
