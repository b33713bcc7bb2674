// tsccurve's command lines: every command declares its options in one table form and reads them
// with one parser, so that values, "=", "--" and the messages of a wrong use are alike everywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fit/GlowFit.h"

namespace tsc {

// A wrong use of the command line; the run ends with exit code 2 and the message.
struct TUsageError {
  std::string message;
};

// One command-line option: its names, whether it takes a value, and what it does with it (it may
// raise TUsageError for a value it cannot use).
struct TOption {
  std::string longName;   // "--format"
  std::string shortName;  // "-f", or empty
  bool takesValue = false;
  std::function<void(std::string_view value)> apply;
  // The rest of the command line is left unread after this option (--help, --version).
  bool endsReading = false;
};

// Reads argv[1..] by `options`: a value comes as the next argument or after "=" (--Et=0.5); "--"
// ends the options, and nothing may follow it. Raises TUsageError for an unknown option ("unknown
// option 'X'<unknownNote> (see --help)"), a value missing or one given to an option without values.
void ReadOptions(int argc, char** argv, const std::vector<TOption>& options, std::string_view unknownNote = {});

// The options every command has: -o/--output FILE ("-" is standard output: `output` is then empty
// and `standardOutput` set), -f/--format NAME and -h/--help.
TOption OutputOption(std::optional<std::string>& output, bool* standardOutput = nullptr);
TOption FormatOption(std::function<void(std::string_view)> apply);
TOption HelpOption(bool& help, bool endsReading);

// Whether any argument is the option `name`, alone or with "=VALUE" ("--fit", "--fit=m.csv"): how a
// command knows the command line is its own.
bool HasOption(int argc, char** argv, std::string_view name);

// A finite number in C's form ("+" allowed), or TUsageError "<option>: '<text>' is not a number".
double OptionNumber(std::string_view option, std::string_view text);

// A heating rate: a number above 0, then K/min or K/s (blanks between allowed), or the number alone
// in `bare`; TUsageError "<option> must be a number above 0, then K/min or K/s" otherwise.
std::pair<double, TRateUnit> OptionRate(std::string_view option, std::string_view text, TRateUnit bare);

}  // namespace tsc
