// Where tsccurve's commands write their output and how they end: standard output, or the file -o
// names ("-" is standard output), put in place only when everything is written; failures said on
// standard error with the exit codes 1 (failure) and 2 (wrong usage).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "calc/CurveWriters.h"

namespace tsc {

// The output name that means standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// Output that could not be written, with the system's reason (errno; 0 when it gave none).
struct TWriteFailure {
  int why;
};

// The message of a TWriteFailure: where to, what failed and why ("out.txt: ストリームへの書き込みエラー:
// No space left on device"; for standard output "cannot write to standard output: ...").
std::string WriteFailureMessage(const std::optional<std::string>& fileName, int why);

// Passes `produce` a sink for the output: standard output (no fileName), or the file, which is put
// in place only when everything is written. Raises EFCreateError (its Reason() saying why) before
// `produce` runs when the file cannot be written, EFReplaceError when an earlier file could not be
// replaced (it is kept), TWriteFailure when something could not be written, and what `produce`
// raises, which leaves an earlier file as it was.
void WriteOutput(const std::optional<std::string>& fileName, const std::function<void(const TTextSink&)>& produce);

// tsccurve's exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a calculation, fit, entry, file or output that failed
inline constexpr int kExitUsage = 2;    // a wrong use of the command line

// Says "tsccurve: <message>" on standard error and returns `code`: the one way a command fails.
int Fail(std::string_view message, int code = kExitFailure);

// A message with the system's reason appended (": No space left on device"), where it gave one.
std::string WithReason(std::string message, int why);

// WriteOutput, and reports what failed (a file that cannot be made or replaced, output that could not
// be written, an Error that `produce` raises) with Fail; returns the exit code.
int WriteAndReport(const std::optional<std::string>& fileName, const std::function<void(const TTextSink&)>& produce);

// Writes a --help or --version text to standard output; 0, or 1 with the reason on standard error
// when it could not all be written (a full disk, a closed pipe), so that no caller takes a lost text
// for a good one.
int WriteProgramText(std::string_view text);

}  // namespace tsc
