#include "ui/ErrorDisplay.h"

namespace tsc {

QString ErrorBoxText(std::string_view message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  // The last byte decides: a byte of 0x80 or more belongs to a character beyond ASCII, whose code
  // is above 0x2E too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += QLatin1Char('.');
  return text;
}

QString ProgramFileName(const QString& programPath) {
  return programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ApplicationTitle(const QString& programPath) {
  QString name = ProgramFileName(programPath);
  if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace tsc
