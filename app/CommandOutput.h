// Where tsccurve's commands write their output: standard output, or the file -o names ("-" is
// standard output), put in place only when everything is written.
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

}  // namespace tsc
