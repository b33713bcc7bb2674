#include <new>

#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"

namespace tsc {

// Each command's file defines its TCommand.
TCommand CurveCommand();
TCommand FitCommand();
TCommand ModelCommand();
TCommand AnalysisCommand();

std::span<const TCommand> Commands() {
  // The table of tsccurve's commands, in the order their parts appear in --help. A command is one
  // file (app/<Name>Command.cpp, listed in app/CMakeLists.txt beside the others) that reads its
  // options with ReadOptions (app/CommandLine.h), writes with WriteAndReport, fails with Fail
  // (app/CommandOutput.h), draws through app/Pictures.h, and defines `TCommand <Name>Command()`:
  // whether a command line asks for it (the option that names it, as --fit does), its part of the
  // help and its run. Declaring that function above and adding it to this table is all it takes to
  // register it: the dispatch below, the help and the exit codes follow from the table.
  static const TCommand commands[] = {CurveCommand(), FitCommand(), ModelCommand(), AnalysisCommand()};
  return commands;
}

std::string TsccurveUsage(const TNumberFormat& numbers) {
  std::string text;
  for (const TCommand& command : Commands()) text += command.usage(numbers);
  return text;
}

int RunTsccurve(int argc, char** argv) {
  const TCommand* chosen = nullptr;
  const TCommand* fallback = nullptr;
  for (const TCommand& command : Commands()) {
    if (command.asks == nullptr) fallback = &command;
    else if (chosen == nullptr && command.asks(argc, argv)) chosen = &command;
  }
  if (chosen == nullptr) chosen = fallback;
  // The user's numeric locale decides how every number is read and written, from here on.
  const TNumberFormat numbers = NumberFormatFromLocale();
  try {
    return chosen->run(argc, argv, numbers);
  } catch (const TUsageError& e) {
    return Fail(e.message, kExitUsage);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  }
}

}  // namespace tsc
