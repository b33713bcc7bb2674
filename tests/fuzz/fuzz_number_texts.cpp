// The number texts on any two 64-bit patterns x and y. The first byte picks the separators (decimal
// and thousands), the next eight are x and the eight after them y. Every text must be made only of
// its allowed characters, have its documented shape, and read back through ParseEntry (thousands
// separators removed) to within the rounding it states:
//   ValueText        15 significant digits (plus the 18-digit step and the read-back rounding)
//   TemperatureText  0.05 absolute plus 1e-15 relative below 1e18, ValueText's text from 1e18 on
//   ChartValueText   0.0005 absolute plus 1e-15 relative below 1e18, ValueText's text from 1e18 on
// and ResultLine, PeakText and WriteResultLine must join TemperatureText, the gap and ValueText.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"

namespace {

using tsc::fuzz::Number;
using tsc::fuzz::Printable;

struct Separators {
  char decimal;
  const char* thousands;
};
constexpr Separators kSeparators[] = {
    {'.', ","}, {',', "."}, {',', "\xE2\x80\xAF"} /* narrow no-break space, UTF-8 */, {'.', "'"}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string NonFiniteText(double x) { return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF"); }

// Digits, the separator, '-' and 'E' (and whatever extra allows); the letters of INF and NAN only
// as the whole text of a value that is not finite.
void CheckCharacters(const std::string& text, double x, char separator, std::string_view extra,
                     const char* what) {
  if (!std::isfinite(x)) {
    FUZZ_CHECK(text == NonFiniteText(x), std::string(what) + "(" + Number(x) + ") = \"" + text + "\"");
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool allowed = IsDigit(c) || c == separator || c == '-' || c == 'E' ||
                         (!extra.empty() && text.compare(i, extra.size(), extra) == 0);
    FUZZ_CHECK(allowed, std::string(what) + "(" + Number(x) + ") = \"" + Printable(text) + "\"");
    if (!extra.empty() && text.compare(i, extra.size(), extra) == 0) i += extra.size() - 1;
  }
}

// The number format of the input being checked.
tsc::TNumberFormat gFormat;

// ParseEntry of text; false when it overflows the double range.
bool ReadBack(const std::string& text, double& value) {
  try {
    value = tsc::ParseEntry(text, gFormat);
    return true;
  } catch (const tsc::EOverflow&) {
    return false;
  }
}

long double Distance(double a, double b) {
  return std::fabs(static_cast<long double>(a) - static_cast<long double>(b));
}

void CheckValueText(double x, char separator) {
  const std::string text = tsc::ValueText(x, gFormat);
  CheckCharacters(text, x, separator, {}, "ValueText");
  if (!std::isfinite(x)) return;
  const std::string where = "ValueText(" + Number(x) + ", gFormat) = \"" + text + "\"";

  // [-] digits [separator digits] [E [-] digits]: at most 15 significant digits, no trailing
  // zero after the separator, no leading zero in the exponent, no sign on zero.
  const std::size_t e = text.find('E');
  const std::string mantissa = text.substr(0, e);
  const std::size_t start = mantissa[0] == '-' ? 1 : 0;
  const std::size_t point = mantissa.find(separator);
  std::string digits;
  for (std::size_t i = start; i < mantissa.size(); ++i) {
    if (i != point) {
      FUZZ_CHECK(IsDigit(mantissa[i]), where);
      digits += mantissa[i];
    }
  }
  FUZZ_CHECK(!digits.empty() && (point == std::string::npos ||
                                 (point > start && point + 1 < mantissa.size() && mantissa.back() != '0')),
             where);
  FUZZ_CHECK(digits.size() - std::min(digits.find_first_not_of('0'), digits.size()) <= 15, where);
  if (e != std::string::npos) {
    const std::string exponent = text.substr(e + 1);
    const std::size_t from = exponent[0] == '-' ? 1 : 0;
    FUZZ_CHECK(exponent.size() > from && exponent[from] != '0' &&
                   exponent.find_first_not_of("0123456789", from) == std::string::npos,
               where);
  }

  double y = 0;
  if (!ReadBack(text, y)) {
    // Only the 15-digit rounding of a value next to the largest double lies beyond it.
    FUZZ_CHECK(std::fabs(x) > DBL_MAX * (1 - 1e-14), where + " overflows when read back");
    return;
  }
  FUZZ_CHECK(Distance(y, x) <= 5.2e-15L * std::fabs(static_cast<long double>(x)) + DBL_TRUE_MIN,
             where + " reads back as " + Number(y));
  FUZZ_CHECK(y != 0 || text == "0", where);
  FUZZ_CHECK((e != std::string::npos) == (y != 0 && (std::fabs(y) < 1e-4 || std::fabs(y) >= 1e15)),
             where + ": plain from 0.0001 to below 1E15, scientific elsewhere");
}

void CheckTemperatureText(double x, char separator) {
  const std::string text = tsc::TemperatureText(x, gFormat);
  CheckCharacters(text, x, separator, {}, "TemperatureText");
  if (!std::isfinite(x)) return;
  const std::string where = "TemperatureText(" + Number(x) + ", gFormat) = \"" + text + "\"";
  if (std::fabs(x) >= 1e18) {
    FUZZ_CHECK(text == tsc::ValueText(x, gFormat), where);
    return;
  }
  // [-] digits separator digit, with no leading zero and no sign on ".0".
  const std::size_t start = text[0] == '-' ? 1 : 0;
  const std::size_t n = text.size();
  FUZZ_CHECK(n >= start + 2 && text[n - 2] == separator && IsDigit(text[n - 1]), where);
  for (std::size_t i = start; i + 2 < n; ++i) FUZZ_CHECK(IsDigit(text[i]), where);
  FUZZ_CHECK(text[start] != '0', where);
  FUZZ_CHECK(text != "-" + std::string(1, separator) + "0", where);
  double y = 0;
  FUZZ_CHECK(ReadBack(text, y), where);
  FUZZ_CHECK(Distance(y, x) <= 0.05L + 1e-15L * std::fabs(static_cast<long double>(x)),
             where + " reads back as " + Number(y));
}

void CheckChartValueText(double x, char separator, const std::string& thousands) {
  const std::string text = tsc::ChartValueText(x, gFormat);
  CheckCharacters(text, x, separator, thousands, "ChartValueText");
  if (!std::isfinite(x)) return;
  const std::string where = "ChartValueText(" + Number(x) + ", gFormat) = \"" + Printable(text) + "\"";
  if (std::fabs(x) >= 1e18) {
    FUZZ_CHECK(text == tsc::ValueText(x, gFormat), where);
    return;
  }
  // [-] d{1,3} (thousands ddd)* [separator d{1,3}], the integer part without a leading zero unless
  // it is "0", no trailing zero after the separator, no sign on "0".
  std::size_t i = text[0] == '-' ? 1 : 0;
  std::string plain = text.substr(0, i);
  std::size_t group = 0;
  bool firstGroup = true;
  for (; i < text.size() && text[i] != separator; ++i) {
    if (text.compare(i, thousands.size(), thousands) == 0) {
      FUZZ_CHECK(group >= 1 && group <= 3 && (firstGroup || group == 3), where);
      firstGroup = false;
      group = 0;
      i += thousands.size() - 1;
      continue;
    }
    FUZZ_CHECK(IsDigit(text[i]), where);
    plain += text[i];
    ++group;
  }
  FUZZ_CHECK(group >= 1 && group <= 3 && (firstGroup || group == 3), where);
  const std::size_t integerStart = text[0] == '-' ? 1 : 0;
  FUZZ_CHECK(plain[integerStart] != '0' || plain.size() == integerStart + 1, where);
  if (i < text.size()) {
    const std::string fraction = text.substr(i + 1);
    FUZZ_CHECK(!fraction.empty() && fraction.size() <= 3 && fraction.back() != '0' &&
                   fraction.find_first_not_of("0123456789") == std::string::npos,
               where);
    plain += separator + fraction;
  }
  FUZZ_CHECK(text != "-0", where);
  double y = 0;
  FUZZ_CHECK(ReadBack(plain, y), where);
  FUZZ_CHECK(Distance(y, x) <= 0.0005L + 1e-15L * std::fabs(static_cast<long double>(x)),
             where + " reads back as " + Number(y));
}

void CheckLines(double t, double i, char separator) {
  const std::string expected = tsc::TemperatureText(t, gFormat) + "           " + tsc::ValueText(i, gFormat);
  const std::string where = "point (" + Number(t) + ", " + Number(i) + ")";
  FUZZ_CHECK(tsc::ResultLine({t, i}, gFormat) == expected, where);
  FUZZ_CHECK(tsc::PeakText(t, i, gFormat) == expected, where);
  char buffer[tsc::kMaxResultLineLength];
  const std::size_t n = tsc::WriteResultLine({t, i}, separator, buffer);
  FUZZ_CHECK(n <= sizeof buffer && std::string_view(buffer, n) == expected, where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Separators& separators = kSeparators[data[0] % std::size(kSeparators)];
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, data + 1, std::min(size - 1, sizeof bytes));
  double x, y;
  std::memcpy(&x, bytes, sizeof x);
  std::memcpy(&y, bytes + 8, sizeof y);

  gFormat = tsc::TNumberFormat{separators.decimal, separators.thousands};
  for (const double value : {x, y}) {
    CheckValueText(value, separators.decimal);
    CheckTemperatureText(value, separators.decimal);
    CheckChartValueText(value, separators.decimal, separators.thousands);
  }
  CheckLines(x, y, separators.decimal);
  return 0;
}
