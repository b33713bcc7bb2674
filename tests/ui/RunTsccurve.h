// Runs the tsccurve this build made, for tests that compare the window with it.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tests/ui/RunProgram.h"

namespace tsc {

using TRun = TProgramRun;

// tsccurve with the "." separator of the C locale, whatever the machine's locale (see RunProgram).
inline TRun RunTsccurve(const QStringList& arguments, const QString& program = QStringLiteral(TSC_TSCCURVE)) {
  std::vector<std::string> texts = {program.toStdString()};
  for (const QString& argument : arguments) texts.push_back(argument.toStdString());
  TRunSettings settings;
  settings.environment = EnvironmentWithLocale("C.UTF-8");
  return RunProgram(std::move(texts), settings);
}

}  // namespace tsc
