// tsccurve's fit of a measured curve (--fit) and its simulation of the same models (--simulate):
// a command of its own within tsccurve, with its own options.
#pragma once

#include <string>

namespace tsc {

// Whether the command line asks for a fit or a simulation (--fit or --simulate anywhere in it).
bool IsFitCommand(int argc, char** argv);

// Runs it; returns the exit code: 0 success, 1 a fit that failed or output that could not be
// written, 2 wrong usage or an unreadable measured curve.
int RunFitCommand(int argc, char** argv);

// The part of tsccurve's --help that tells the fit and the simulation.
std::string FitUsage();

}  // namespace tsc
