#include "fit/MeasuredCurve.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitData.h"

namespace tsc {
namespace {

TEST(MeasuredCurve, ReadsTheFormsItPromises) {
  const struct {
    const char* name;
    std::string text;
    std::vector<double> T, I;
  } cases[] = {
      {"blanks and tabs", "300 1\n301\t\t2\n", {300, 301}, {1, 2}},
      {"commas and semicolons", "300,1\n301;2\n302 , 3\n", {300, 301, 302}, {1, 2, 3}},
      {"header, comments, CR LF", "# sample 3\r\nT (K),I\r\n\r\n300,1e-12\r\n  # note\r\n301,2E-12\r\n", {300, 301},
       {1e-12, 2e-12}},
      {"more columns", "300 1 9 9\n301 2 9\n", {300, 301}, {1, 2}},
      {"a result line", "200.0           7.05071036073662E-21\r\n", {200}, {7.05071036073662e-21}},
      {"no end of line", "300 +1", {300}, {1}},
      {"below the normal range", "300 4.9e-324\n301 1e-400\n", {300, 301}, {4.9e-324, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TMeasuredCurve curve = ReadMeasuredCurve(c.text);
    EXPECT_EQ(curve.T, c.T);
    EXPECT_EQ(curve.I, c.I);
    EXPECT_TRUE(curve.warnings.empty());
  }
}

TEST(MeasuredCurve, ReadsTheGoldenResultFileAndCelsius) {
  const TMeasuredCurve curve = ReadMeasuredCurve(test::ReadText(std::string(TSC_TEST_DATA) + "/default_curve.txt"));
  ASSERT_EQ(curve.T.size(), 1001u);
  EXPECT_EQ(curve.T.front(), 200);
  EXPECT_EQ(curve.I.front(), 7.05071036073662e-21);
  const TMeasuredCurve celsius = ReadMeasuredCurve("26.85 1\n", TTemperatureUnit::Celsius);
  EXPECT_DOUBLE_EQ(celsius.T[0], 300);
}

TEST(MeasuredCurve, NamesATemperatureSteppingBack) {
  const TMeasuredCurve curve = ReadMeasuredCurve("300 1\n301 1\n300.5 1\n302 1\n301 1\n");
  EXPECT_EQ(curve.T.size(), 5u);
  ASSERT_EQ(curve.warnings.size(), 1u);
  EXPECT_EQ(curve.warnings[0], "The temperature steps back at line 3 and 1 more places; the points are used as they are.");
}

TEST(MeasuredCurve, BadTextsNameTheirLine) {
  const struct {
    const char* name;
    std::string text;
    std::size_t minPoints;
    std::string message;
  } cases[] = {
      {"a word", "300 1\n301 x\n", 1, "line 2: 'x' is not a number"},
      {"a word first", "T I\nabc 1\n", 1, "line 2: 'abc' is not a number"},
      {"a missing column", "300 1\n301\n", 1, "line 2: the intensity column is missing"},
      {"an empty field", "300,,1\n", 1, "line 1: '' is not a number"},
      {"not a number", "300 nan\n", 1, "line 1: the value 'nan' is not finite"},
      {"too large", "1e400 1\n", 1, "line 1: the value '1e400' is not finite"},
      {"zero kelvin", "0 1\n", 1, "line 1: the temperature is not above 0 K"},
      {"a control character", "300 1\x01\n", 1, "line 1: '1?' is not a number"},
      {"too few", "300 1\n301 2\n", 4, "2 points read; the fit needs at least 4"},
      {"nothing", "", 1, "0 points read; the fit needs at least 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadMeasuredCurve(c.text, TTemperatureUnit::Kelvin, c.minPoints);
      ADD_FAILURE() << "read without an error";
    } catch (const EMeasuredCurveError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tsc
