// ParseEntry on any bytes. The first byte picks the decimal separator ("," when it is a comma,
// otherwise "."), the rest is the entry text. The answer must agree with a separate reading of the
// entry form and its range, made here with the C library's exact decimal conversions:
//   spaces, [+|-], digits, [separator digits], [(E|e) [+|-] digits], spaces
// with a digit or the separator in the mantissa and exponent digits taken while the exponent is
// below 500; accepted only when the mantissa digits read as one integer, and the scaled value, are
// both at most the largest 80-bit extended value. An accepted text gives the correctly rounded
// double, or EOverflow when that lies beyond the largest double.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"

namespace {

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384, "long double must be the 80-bit extended format");

struct Entry {
  bool matches = false;  // the text has the entry form
  bool negative = false;
  std::string integerDigits;
  std::string fractionDigits;
  int exponent = 0;
};

Entry ReadForm(std::string_view text, char separator) {
  Entry entry;
  std::size_t i = 0;
  const auto at = [&](char c) { return i < text.size() && text[i] == c; };
  const auto atDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  while (at(' ')) ++i;
  if (at('+') || at('-')) entry.negative = text[i++] == '-';
  while (atDigit()) entry.integerDigits += text[i++];
  bool separatorSeen = false;
  if (at(separator)) {
    separatorSeen = true;
    ++i;
    while (atDigit()) entry.fractionDigits += text[i++];
  }
  if (entry.integerDigits.empty() && !separatorSeen) return entry;
  if (at('E') || at('e')) {
    ++i;
    bool negativeExponent = false;
    if (at('+') || at('-')) negativeExponent = text[i++] == '-';
    while (entry.exponent < 500 && atDigit()) entry.exponent = entry.exponent * 10 + (text[i++] - '0');
    if (negativeExponent) entry.exponent = -entry.exponent;
  }
  while (at(' ')) ++i;
  entry.matches = i == text.size();
  return entry;
}

// Rounding upwards turns exactly the decimals above the largest extended value into infinity.
bool AboveExtended(const std::string& decimal) {
  const int mode = std::fegetround();
  std::fesetround(FE_UPWARD);
  const long double value = std::strtold(decimal.c_str(), nullptr);
  std::fesetround(mode);
  return std::isinf(value);
}

std::string Describe(std::string_view text, char separator) {
  return "separator '" + std::string(1, separator) + "', text \"" + tsc::fuzz::Printable(text) + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = data[0] == ',' ? ',' : '.';
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tsc::TNumberFormat format{separator, ","};

  const Entry entry = ReadForm(text, separator);
  bool accepted = entry.matches;
  bool overflow = false;
  double expected = 0;
  if (accepted) {
    const std::string integer = entry.integerDigits.empty() ? "0" : entry.integerDigits;
    const std::string fraction = entry.fractionDigits.empty() ? "0" : entry.fractionDigits;
    const std::string scaled = integer + "." + fraction + "e" + std::to_string(entry.exponent);
    accepted = !AboveExtended(integer + fraction) && !AboveExtended(scaled);
    expected = std::strtod(((entry.negative ? "-" : "") + scaled).c_str(), nullptr);
    overflow = std::isinf(expected);
  }

  // A message is a C string: a NUL in the text ends what it shows.
  const auto shown = [](const std::string& message) { return message.substr(0, message.find('\0')); };
  try {
    const double value = tsc::ParseEntry(text, format);
    FUZZ_CHECK(accepted && !overflow, Describe(text, separator) + " gave " + tsc::fuzz::Number(value));
    FUZZ_CHECK(std::memcmp(&value, &expected, sizeof value) == 0,
               Describe(text, separator) + ": got " + tsc::fuzz::Number(value) +
                   ", correctly rounded " + tsc::fuzz::Number(expected));
  } catch (const tsc::EConvertError& e) {
    FUZZ_CHECK(!accepted, Describe(text, separator) + " was refused");
    const std::string message = "'" + std::string(text) + "' は浮動小数点数ではありません";
    FUZZ_CHECK(e.what() == shown(message), Describe(text, separator) + ": message " + e.what());
  } catch (const tsc::EOverflow& e) {
    FUZZ_CHECK(accepted && overflow, Describe(text, separator) + " overflowed");
    FUZZ_CHECK(std::string_view(e.what()) == "浮動小数点数のオーバーフロー", e.what());
  }
  return 0;
}
