#include "fit/MeasuredCurve.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>

namespace tsc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsSeparator(char c) { return c == ',' || c == ';'; }

// Splits a line into at most three fields (T, I and whether more follow); an empty field between
// two commas counts as a field.
struct TFields {
  std::string_view field[2];
  std::size_t count = 0;
};

TFields SplitLine(std::string_view line) {
  TFields f;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (f.count < 2) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && !IsBlank(line[i]) && !IsSeparator(line[i])) ++i;
    f.field[f.count++] = line.substr(start, i - start);
    while (i < n && IsBlank(line[i])) ++i;
    if (i < n && IsSeparator(line[i])) ++i;
  }
  return f;
}

// A number beyond the range of doubles reads as ±inf (and is then refused as not finite); one below
// the smallest normal double reads as the nearest subnormal or 0, as strtod rounds it.
bool ParseNumber(std::string_view text, double& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string copy(text);
    value = strtod_l(copy.c_str(), nullptr, c);
    return true;
  }
  return ec == std::errc();
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

TMeasuredCurve ReadMeasuredCurve(std::string_view text, TTemperatureUnit unit, std::size_t minPoints) {
  TMeasuredCurve curve;
  bool headerSeen = false;
  std::size_t lineNumber = 0;
  std::size_t stepsBack = 0, firstStepBack = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;

    const TFields f = SplitLine(line);
    double t = 0, i = 0;
    const bool tOk = f.count >= 1 && ParseNumber(f.field[0], t);
    const bool iOk = f.count >= 2 && ParseNumber(f.field[1], i);
    if (!tOk || !iOk) {
      // A first line of words (column names) is a header; anything else is an error.
      if (curve.T.empty() && !headerSeen && !tOk) {
        headerSeen = true;
        continue;
      }
      if (!tOk) throw EMeasuredCurveError(LineText(lineNumber) + Quoted(f.field[0]) + " is not a number");
      if (f.count < 2) throw EMeasuredCurveError(LineText(lineNumber) + "the intensity column is missing");
      throw EMeasuredCurveError(LineText(lineNumber) + Quoted(f.field[1]) + " is not a number");
    }
    if (!std::isfinite(t) || !std::isfinite(i))
      throw EMeasuredCurveError(LineText(lineNumber) + "the value " + Quoted(!std::isfinite(t) ? f.field[0] : f.field[1]) +
                                " is not finite");
    if (unit == TTemperatureUnit::Celsius) t += kCelsiusZero;
    if (!(t > 0)) throw EMeasuredCurveError(LineText(lineNumber) + "the temperature is not above 0 K");
    if (!curve.T.empty() && t < curve.T.back() && stepsBack++ == 0) firstStepBack = lineNumber;
    curve.T.push_back(t);
    curve.I.push_back(i);
  }
  if (curve.T.size() < minPoints) {
    throw EMeasuredCurveError(std::to_string(curve.T.size()) + (curve.T.size() == 1 ? " point" : " points") +
                              " read; the fit needs at least " + std::to_string(minPoints));
  }
  if (stepsBack > 0) {
    curve.warnings.push_back("The temperature steps back at line " + std::to_string(firstStepBack) +
                             (stepsBack > 1 ? " and " + std::to_string(stepsBack - 1) + " more places" : "") +
                             "; the points are used as they are.");
  }
  return curve;
}

}  // namespace tsc
