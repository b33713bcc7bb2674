// The formats a window saves its result in, chosen by the save dialog's filter or the file name's
// suffix: the fit window and the analysis window alike.
#pragma once

#include <QFileInfo>
#include <QString>

namespace tsc {

// The formats in the order of kReportFilter's filters.
enum class TReportFormat { Text, Json, Csv };
inline const QString kReportFilter =
    QStringLiteral("テキストファイル (*.txt);;JSON ファイル (*.json);;CSV ファイル (*.csv)");

// A name that says .txt, .json or .csv is written so; any other in the format of the chosen filter.
inline TReportFormat ReportFormatOf(const QString& fileName, int filterIndex) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("txt")) return TReportFormat::Text;
  if (suffix == QLatin1String("json")) return TReportFormat::Json;
  if (suffix == QLatin1String("csv")) return TReportFormat::Csv;
  return filterIndex == 1 ? TReportFormat::Json : filterIndex == 2 ? TReportFormat::Csv : TReportFormat::Text;
}

}  // namespace tsc
