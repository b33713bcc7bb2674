// tsccurve: the calculator's curve, and the fit of measured curves, on the command line. The
// commands are listed in app/Commands.cpp; each lives in a file of its own.
#include "app/Command.h"

int main(int argc, char** argv) { return tsc::RunTsccurve(argc, argv); }
