#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/CommandOutput.h"

namespace tsc {

void ReadOptions(int argc, char** argv, const std::vector<TOption>& options, std::string_view unknownNote) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      // The options end here; tsccurve takes no other arguments.
      if (i + 1 < argc) throw TUsageError{"unexpected argument '" + std::string(argv[i + 1]) + "' (see --help)"};
      return;
    }
    std::optional<std::string_view> value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const TOption* option = nullptr;
    for (const TOption& o : options) {
      if (arg == o.longName || (!o.shortName.empty() && arg == o.shortName)) option = &o;
    }
    if (option == nullptr) {
      throw TUsageError{"unknown option '" + std::string(arg) + "'" + std::string(unknownNote) + " (see --help)"};
    }
    if (!option->takesValue && value) throw TUsageError{std::string(arg) + " takes no value (see --help)"};
    if (option->takesValue && !value) {
      if (i + 1 >= argc) throw TUsageError{std::string(arg) + " needs a value (see --help)"};
      value = argv[++i];
    }
    option->apply(value.value_or(std::string_view()));
    if (option->endsReading) return;
  }
}

TOption OutputOption(std::optional<std::string>& output, bool* standardOutput) {
  return {"--output", "-o", true, [&output, standardOutput](std::string_view v) {
            const bool standard = v == kStandardOutputName;
            if (standardOutput != nullptr) *standardOutput = standard;
            if (standard) output.reset();
            else output = std::string(v);
          }};
}

TOption FormatOption(std::function<void(std::string_view)> apply) { return {"--format", "-f", true, std::move(apply)}; }

TOption HelpOption(bool& help, bool endsReading) {
  return {"--help", "-h", false, [&help](std::string_view) { help = true; }, endsReading};
}

double OptionNumber(std::string_view option, std::string_view text) {
  double value = 0;
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    throw TUsageError{std::string(option) + ": '" + std::string(text) + "' is not a number"};
  return value;
}

std::pair<double, TRateUnit> OptionRate(std::string_view option, std::string_view text, TRateUnit bare) {
  TRateUnit unit = bare;
  for (const TRateUnit u : {TRateUnit::KelvinPerMinute, TRateUnit::KelvinPerSecond}) {
    if (text.ends_with(RateUnitName(u))) {
      text.remove_suffix(RateUnitName(u).size());
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      unit = u;
      break;
    }
  }
  const double rate = OptionNumber(option, text);
  if (!(rate > 0)) throw TUsageError{std::string(option) + " must be a number above 0, then K/min or K/s"};
  return {rate, unit};
}

bool HasOption(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=')) return true;
  }
  return false;
}

}  // namespace tsc
