// tsccurve's commands: the curve (the default), the fit and simulation of measured curves, and any
// that follow, each in a file of its own, listed in one table (app/Commands.cpp).
#pragma once

#include <span>
#include <string>

#include "calc/NumberFormat.h"

namespace tsc {

// One command of tsccurve.
struct TCommand {
  // Whether a command line asks for this command (--fit anywhere in it, say); null for the one that
  // takes every command line no other command asks for.
  bool (*asks)(int argc, char** argv);
  // Its part of tsccurve's --help, each default written in `numbers`.
  std::string (*usage)(const TNumberFormat& numbers);
  // Runs it, reading and writing numbers in `numbers`; returns the exit code (see CommandOutput.h).
  // It may raise TUsageError (exit 2) and std::bad_alloc (exit 1 with "not enough memory").
  int (*run)(int argc, char** argv, const TNumberFormat& numbers);
};

// The commands, in the order of --help.
std::span<const TCommand> Commands();

// tsccurve's whole --help: every command's part in the table's order.
std::string TsccurveUsage(const TNumberFormat& numbers);

// Runs the command the command line asks for and returns the exit code.
int RunTsccurve(int argc, char** argv);

}  // namespace tsc
