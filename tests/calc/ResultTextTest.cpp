// Number texts and entry parsing, against the tables of the system's format rules and against an
// exact decimal expansion.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calc/Errors.h"
#include "calc/ResultText.h"

namespace tsc {
namespace {

// The "." separator and "," grouping.
const TNumberFormat kDot;

class ResultText : public ::testing::Test {};

struct TextCase {
  const char* name;
  double value;
  const char* text;
};

TEST_F(ResultText, TemperatureForm) {
  const TextCase cases[] = {
      {"whole", 200, "200.0"},
      {"nearest 200.2", 200.2, "200.2"},
      {"rounds to one decimal", 1234.56, "1234.6"},
      {"half rounds away, no leading zero", 0.25, ".3"},
      {"half", 0.5, ".5"},
      {"zero", 0.0, ".0"},
      {"negative zero", -0.0, ".0"},
      {"negative rounding to zero has no sign", -0.04, ".0"},
      {"negative", -0.05, "-.1"},
      {"negative half", -5.25, "-5.3"},
      {"just below .95 in binary", 0.95, ".9"},
      {"rounds into the integer part", 0.96, "1.0"},
      {"carries into a new digit", 99.96, "100.0"},
      {"18 integer digits", 1e17, "100000000000000000.0"},
      {"from 1e18 the general form", 1e18, "1E18"},
      {"large", 1.5e20, "1.5E20"},
      {"last default grid temperature", 399.99999999998863, "400.0"},
      {"infinity", INFINITY, "INF"},
      {"not a number", NAN, "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(TemperatureText(c.value, kDot), c.text) << c.name;
}

TEST_F(ResultText, GeneralForm) {
  const TextCase cases[] = {
      {"integer", 200, "200"},
      {"fraction", 0.25, "0.25"},
      {"mixed", 1234.56, "1234.56"},
      {"small", 7.1e-21, "7.1E-21"},
      {"one third", 1.0 / 3, "0.333333333333333"},
      {"two thirds rounds up", 2.0 / 3, "0.666666666666667"},
      {"0.1 + 0.2", 0.1 + 0.2, "0.3"},
      {"smallest plain", 0.0001, "0.0001"},
      {"plain with digits", 0.0001234, "0.0001234"},
      {"below 0.0001 is scientific", 0.00001, "1E-5"},
      {"negative scientific", -2.5e-7, "-2.5E-7"},
      {"15 digits", 123456789012345.6, "123456789012346"},
      {"rounds to 10^15", 999999999999999.5, "1E15"},
      {"10^15", 1e15, "1E15"},
      {"Avogadro", 6.02214076e23, "6.02214076E23"},
      {"largest double", DBL_MAX, "1.79769313486232E308"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "0"},
      {"infinity", INFINITY, "INF"},
      {"negative infinity", -INFINITY, "-INF"},
      {"not a number", NAN, "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueText(c.value, kDot), c.text) << c.name;
}

TEST_F(ResultText, ChartNumberForm) {
  const TextCase cases[] = {
      {"thousands", 1000, "1,000"},
      {"decimal", 2.5, "2.5"},
      {"three decimals round half away", 0.0005, "0.001"},
      {"rounds into thousands", 999.9995, "1,000"},
      {"below half a thousandth", 0.0004999, "0"},
      {"tiny curve value", 7.05e-21, "0"},
      {"negative rounding to zero", -0.0004, "0"},
      {"negative", -1234567.25, "-1,234,567.25"},
      {"zero", 0, "0"},
      {"from 1e18 the general form", 1e18, "1E18"},
      {"just below", 999999999999999999.0 - 65, "999,999,999,999,999,872"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartValueText(c.value, kDot), c.text) << c.name;
}

TEST_F(ResultText, LinesJoinTemperatureGapAndValue) {
  EXPECT_EQ(ResultLine({200, 7.1e-21}, kDot), "200.0           7.1E-21");
  EXPECT_EQ(PeakText(200, 7.1e-21, kDot), "200.0           7.1E-21");
  EXPECT_EQ(ResultLine({0.25, 0.25}, kDot), ".3           0.25");
  char buffer[kMaxResultLineLength];
  const TCurvePoint widest{-DBL_MAX, -DBL_MIN};
  const std::size_t n = WriteResultLine(widest, '.', buffer);
  EXPECT_LE(n, kMaxResultLineLength);
  EXPECT_EQ(std::string(buffer, n), ResultLine(widest, kDot));
}

TEST_F(ResultText, CommaSeparatorGoesEverywhere) {
  const TNumberFormat comma{',', "."};
  EXPECT_EQ(TemperatureText(200, comma), "200,0");
  EXPECT_EQ(ValueText(7.1e-21, comma), "7,1E-21");
  EXPECT_EQ(ResultLine({0.25, 0.25}, comma), ",3           0,25");
  EXPECT_EQ(ChartValueText(1234.5, comma), "1.234,5");
  EXPECT_EQ(ParseEntry("0,8", comma), 0.8);
  EXPECT_THROW(ParseEntry("0.8", comma), EConvertError);
  // Texts made in one format are unchanged by texts made in another meanwhile.
  EXPECT_EQ(ValueText(0.5, kDot) + ValueText(0.5, comma) + ValueText(0.5, kDot), "0.50,50.5");
}

// The 18-digit form must be the exact decimal expansion of the double rounded half-even: compare
// with the standard library's exact formatting over many random doubles of every magnitude.
TEST_F(ResultText, EighteenDigitFormIsExact) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 200000; ++i) {
    double x;
    if (i % 2 == 0) {
      const std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;
      std::memcpy(&x, &bits, sizeof x);
      if (x == 0) continue;
    } else {
      x = std::ldexp(1.0 + (random() >> 11) * 0x1p-53, static_cast<int>(random() % 120) - 20);
    }
    char expected[40] = {};
    std::to_chars(expected, expected + 39, x, std::chars_format::scientific, 17);
    const TDecimal18 d = ToDecimal18(x);
    char got[40];
    std::snprintf(got, sizeof got, "%c.%.17se%+03d", d.digits[0], d.digits + 1, d.exponent - 1);
    ASSERT_STREQ(got, expected) << "x = " << x;
  }
}

// The two forms of a line worked out from first principles, as strings: the standard library's
// exact 18 significant digits of |x|, rounded again half away from zero, then laid out.
struct Digits18 {
  std::string digits;  // 18 digits, the first not '0'
  int exponent;        // |x| ~= 0.digits x 10^exponent
};
Digits18 ExactDigits(double x) {
  char text[40] = {};
  std::to_chars(text, text + sizeof text - 1, std::fabs(x), std::chars_format::scientific, 17);
  return {std::string(1, text[0]) + std::string(text + 2, 17), std::atoi(text + 20) + 1};
}
// Keeps the first n digits (n may be 0, for a value rounded at the digit before its first);
// returns the digits kept without trailing zeros, and moves the exponent when a carry adds one.
std::string RoundHalfAway(Digits18& d, int n) {
  if (n < 0) return "";
  std::string kept = d.digits.substr(0, static_cast<std::size_t>(n));
  if (d.digits[static_cast<std::size_t>(n)] >= '5') {
    int i = n - 1;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      kept = "1";
      ++d.exponent;
    }
  }
  return kept.substr(0, kept.find_last_not_of('0') + 1);
}
std::string ExpectedValue(double x) {
  if (!std::isfinite(x)) return ValueText(x, kDot);
  if (x == 0) return "0";
  Digits18 d = ExactDigits(x);
  const std::string digits = RoundHalfAway(d, 15);
  const int e = d.exponent;
  const int n = static_cast<int>(digits.size());
  std::string text = x < 0 ? "-" : "";
  if (e > 15 || e < -3) return text + digits[0] + (n > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(e - 1);
  if (e <= 0) return text + "0." + std::string(static_cast<std::size_t>(-e), '0') + digits;
  if (n <= e) return text + digits + std::string(static_cast<std::size_t>(e - n), '0');
  return text + digits.substr(0, static_cast<std::size_t>(e)) + "." + digits.substr(static_cast<std::size_t>(e));
}
std::string ExpectedTemperature(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e18) return TemperatureText(x, kDot);
  if (x == 0) return ".0";
  Digits18 d = ExactDigits(x);
  const std::string digits = RoundHalfAway(d, d.exponent + 1) + std::string(20, '0');
  if (digits.substr(0, 20) == std::string(20, '0')) return ".0";
  const int e = d.exponent;
  return (x < 0 ? "-" : "") + (e > 0 ? digits.substr(0, static_cast<std::size_t>(e)) : "") + "." +
         (e >= 0 ? digits[static_cast<std::size_t>(e)] : '0');
}

// Lines are counted without being written, by a shorter way to each rounding that must give the
// same texts: checked against the forms above on the values where a short way could go wrong
// (ties, carries, the ends of each decade) and on many ordinary ones.
TEST_F(ResultText, ShortRoundingsAgreeWithTheExactDigits) {
  std::mt19937_64 random(20261217);
  std::vector<double> values = {0.05, 0.25, -0.25, 0.95, 9.95, 99.95, 999.95, 0.049999999999999996,
                                1e14 + 0.5, 1e15 - 0.5, 1e-38, 1e40, 9.999999999999995e39, DBL_MIN,
                                std::numeric_limits<double>::denorm_min()};
  const auto around = [&](double x) {
    for (int ulps = -3; ulps <= 3; ++ulps) {
      double y = x;
      for (int i = 0; i < std::abs(ulps); ++i) y = std::nextafter(y, ulps < 0 ? -INFINITY : INFINITY);
      values.push_back(y);
      values.push_back(-y);
    }
  };
  for (int e = -45; e <= 45; ++e) {
    around(std::pow(10.0, e));
    around(std::stod("9.99999999999999" + std::to_string(random() % 10) + "e" + std::to_string(e)));
  }
  for (int i = 0; i < 6000; ++i) {
    // a 15-digit tie, exact or one digit past it, at any scale
    std::string text = std::to_string(1 + random() % 9) + ".";
    for (int k = 0; k < 13; ++k) text += static_cast<char>('0' + random() % 10);
    const char* tails[] = {"5", "50001", "49999", "500000001", "4999999999"};
    text += std::string(tails[random() % 5]) + "e" + std::to_string(static_cast<int>(random() % 90) - 45);
    around(std::stod(text));
    // a temperature a twentieth off the tenths, as on a grid of 0.05 K
    around(static_cast<double>(random() % 20000000) / 20 - 100000);
  }
  for (const double step : {0.05, 0.1, 1e-5, 0.001, 0.25}) {
    for (int i = 0; i < 4000; ++i) values.push_back(77.3 + step * i);
  }
  for (int i = 0; i < 50000; ++i) {
    values.push_back(std::ldexp(1.0 + (random() >> 11) * 0x1p-53, static_cast<int>(random() % 300) - 150));
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(x);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    const double y = values[(i * 7919) % values.size()];
    const std::string value = ExpectedValue(x);
    const std::string temperature = ExpectedTemperature(x);
    ASSERT_EQ(ValueText(x, kDot), value) << std::hexfloat << x;
    ASSERT_EQ(TemperatureText(x, kDot), temperature) << std::hexfloat << x;
    ASSERT_EQ(ResultLineLength({x, y}), temperature.size() + kColumnGap.size() + ExpectedValue(y).size())
        << std::hexfloat << x << ' ' << y;
  }
}

TEST_F(ResultText, EntriesThatAreNumbers) {
  const TextCase cases[] = {
      {"0.8", 0.8, ""}, {"1e8", 1e8, ""}, {"1e13", 1e13, ""}, {"200", 200, ""},
      {" 12 ", 12, ""}, {"+5", 5, ""}, {"5.", 5, ""}, {"-.5", -0.5, ""}, {".", 0, ""},
      {"1e", 1, ""}, {"1e-", 1, ""}, {"12e-3", 0.012, ""}, {"1e-400", 0, ""},
      {"1E+2", 100, ""}, {"000123.4500", 123.45, ""},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, ""},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, ""},
      {"1.7976931348623157e308", DBL_MAX, ""},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1, ""},
      // exactly halfway between 1 and the next double: ties to even
      {"1.00000000000000011102230246251565404236316680908203125", 1.0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseEntry(c.name, kDot), c.value) << '"' << c.name << '"';
  EXPECT_TRUE(std::signbit(ParseEntry("-0", kDot)));
  EXPECT_TRUE(std::signbit(ParseEntry("-1e-400", kDot)));
  // Exponent digits stop at 500; "1E0500" is 1e500, valid in the extended range.
  EXPECT_THROW(ParseEntry("1E0500", kDot), EOverflow);
  EXPECT_THROW(ParseEntry("1e400", kDot), EOverflow);
  EXPECT_THROW(ParseEntry("1.8e308", kDot), EOverflow);
  // The extended range ends at exactly (2^64 - 1) x 2^16320 = 1.18973149535723176502126...e4932;
  // trailing zeros do not move a value out of it.
  EXPECT_THROW(ParseEntry("1.189731495357231765020e4932", kDot), EOverflow);
  EXPECT_THROW(ParseEntry("1.18973149535723176502126e4932", kDot), EOverflow);
  EXPECT_EQ(ParseEntry("1189731495357231765021" + std::string(4911, '0') + "e-4999", kDot),
            1.189731495357231765021e-67);
}

TEST_F(ResultText, EntriesThatAreNot) {
  const char* texts[] = {"", "-", "e5", "- 5", "1 000", "1,5", "0x10", "INF", "NAN", "1.5.2",
                         "\t1", "1\t", "1e4933", "1e5000", "1 e5", "１", "+-1", "1e--1",
                         "1.18973149535723176502127e4932"};
  for (const char* text : texts) {
    try {
      ParseEntry(text, kDot);
      ADD_FAILURE() << '"' << text << "\" was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' は浮動小数点数ではありません");
    }
  }
  // Digits beyond the extended range are not a number, even where the value would be small.
  EXPECT_THROW(ParseEntry("0." + std::string(5000, '1'), kDot), EConvertError);
  EXPECT_THROW(ParseEntry("1189731495357231765022" + std::string(4911, '0') + "e-4999", kDot), EConvertError);
  EXPECT_EQ(ParseEntry("0." + std::string(100000, '0') + "1e500", kDot), 0.0);
}

TEST_F(ResultText, ErrorMessages) {
  try {
    ParseEntry("1e400", kDot);
    ADD_FAILURE();
  } catch (const EOverflow& e) {
    EXPECT_STREQ(e.what(), "浮動小数点数のオーバーフロー");
  }
  EXPECT_STREQ(EConvertError::NotANumber("").what(), "'' は浮動小数点数ではありません");
}

}  // namespace
}  // namespace tsc
