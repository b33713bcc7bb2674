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
      {"decimal commas between semicolons", "301,01;0,000368\n302;1,5E-3\n", {301.01, 302}, {0.000368, 1.5e-3}},
      {"decimal commas between tabs", "T (K)\tI (A)\n301,5\t\t2,5\n", {301.5}, {2.5}},
      {"points between semicolons", "300.5 ; 1.5\n", {300.5}, {1.5}},
      {"a header of words with blanks", "Temperature (K)  Current (A)\n300 1\n", {300}, {1}},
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
  EXPECT_EQ(curve.warnings[0].code, "temperature_steps_back");
  EXPECT_EQ(curve.warnings[0].text, "The temperature steps back at line 3 and 1 more places; the points are used as they are.");
}

TEST(MeasuredCurve, BadTextsNameTheirLine) {
  const struct {
    const char* name;
    std::string text;
    std::size_t minPoints;
    std::string message;
    std::string columns = {};
  } cases[] = {
      {"a word", "300 1\n301 x\n", 1, "line 2: 'x' is not a number"},
      {"a decimal comma and a point", "300;1,000.5\n", 1, "line 1: '1,000.5' is not a number"},
      {"a decimal comma between commas", "301,01,0,000368\n", 1,
       "the file has 4 columns (1, 2, 3, 4): choose the temperature and the current by name or number"},
      {"three named columns", "t,T,I\n0,300,1\n", 1,
       "the file has 3 columns (t, T, I): choose the temperature and the current by name or number"},
      {"more columns further on", "300 1\n301 2 9\n", 1,
       "line 2: the line has 3 columns where the file has 2: choose the temperature and the current"},
      {"a column the file lacks", "T,I\n300,1\n", 1, "the file has no column 'x'; its columns are T, I", "x,I"},
      {"a column number too large", "300 1 2\n", 1, "the file has no column '4'; its columns are 1, 2, 3", "1,4"},
      {"a short line", "300 1 2\n301 1\n", 1, "line 2: the line has 2 of the 3 columns read", "1,3"},
      {"a sigma of 0", "300 1 0\n", 1, "line 1: the standard deviation '0' is not above 0", "T=1,I=2,sigma=3"},
      {"time going back", "0 300 1\n2 301 1\n1 302 1\n", 1, "line 3: the time steps back", "t=1,T=2,I=3"},
      {"a word first", "T I\nabc 1\n", 1, "line 2: 'abc' is not a number"},
      {"a missing column", "300 1\n301\n", 1, "line 2: the intensity column is missing"},
      {"an empty field", "300,,1\n", 1, "line 1: '' is not a number"},
      {"not a number", "300 nan\n", 1, "line 1: the value 'nan' is not finite"},
      {"too large", "1e400 1\n", 1, "line 1: the value '1e400' is not finite"},
      {"zero kelvin", "0 1\n", 1, "line 1: the temperature is not above 0 K"},
      {"a control character", "300 1\x01\n", 1, "line 1: '1?' is not a number"},
      {"too few", "300 1\n301 2\n", 4, "2 points read; at least 4 are needed"},
      {"nothing", "", 1, "0 points read; at least 1 are needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TMeasuredReadOptions options;
      options.minPoints = c.minPoints;
      if (!c.columns.empty()) options.columns = ParseColumnChoice(c.columns);
      ReadMeasuredCurve(c.text, options);
      ADD_FAILURE() << "read without an error";
    } catch (const EMeasuredCurveError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_FALSE(e.code().empty());
    }
  }
}

TEST(MeasuredCurve, ReadsTheChosenColumns) {
  const std::string log = "# t (s), T (K), I (A), sigma\ntime,T (K),I (A),dI\n0,300,1e-12,1e-13\n10,301,2e-12,2e-13\n";
  const struct {
    const char* name;
    std::string choice;
    std::vector<double> T, I, t, sigma;
  } cases[] = {
      {"by name", "T,I", {300, 301}, {1e-12, 2e-12}, {}, {}},
      {"by name with the unit", "T (K),i (a)", {300, 301}, {1e-12, 2e-12}, {}, {}},
      {"by number", "2,3", {300, 301}, {1e-12, 2e-12}, {}, {}},
      {"current as temperature", "I=2,T=3", {1e-12, 2e-12}, {300, 301}, {}, {}},
      {"time and sigma", "t=time,T,I,sigma=4", {300, 301}, {1e-12, 2e-12}, {0, 10}, {1e-13, 2e-13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMeasuredReadOptions options;
    options.columns = ParseColumnChoice(c.choice);
    const TMeasuredCurve curve = ReadMeasuredCurve(log, options);
    EXPECT_EQ(curve.T, c.T);
    EXPECT_EQ(curve.I, c.I);
    EXPECT_EQ(curve.t, c.t);
    EXPECT_EQ(curve.sigma, c.sigma);
    EXPECT_EQ(curve.columns, (std::vector<std::string>{"time", "T (K)", "I (A)", "dI"}));
  }
}

TEST(MeasuredCurve, ParsesAColumnChoiceOrSaysWhatIsWrong) {
  const TColumnChoice full = ParseColumnChoice("t=1,sigma=dI,T (K),I");
  EXPECT_EQ(full.temperature, "T (K)");
  EXPECT_EQ(full.current, "I");
  EXPECT_EQ(full.time, "1");
  EXPECT_EQ(full.sigma, "dI");
  for (const char* bad : {"", "T", "T,", ",I", "T,I,x", "T,I,T=3", "q=1,T,I", "T,I,t="}) {
    SCOPED_TRACE(bad);
    try {
      ParseColumnChoice(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EMeasuredCurveError& e) {
      EXPECT_EQ(e.code(), "bad_column_choice");
    }
  }
}

// A time column gives the heating rate as the slope of T against t; a rate that changes along the
// run is named.
TEST(MeasuredCurve, MeasuresTheHeatingRateFromATimeColumn) {
  std::string linear = "t T I\n", bending = linear;
  for (int k = 0; k < 100; ++k) {
    const double t = 6.0 * k;  // s
    linear += std::to_string(t) + " " + std::to_string(300 + 0.125 * t) + " 1\n";
    // 0.125 K/s at the start, 0.175 K/s at the end.
    bending += std::to_string(t) + " " + std::to_string(300 + 0.125 * t + 0.025 * t * t / 600) + " 1\n";
  }
  TMeasuredReadOptions options;
  options.columns = ParseColumnChoice("t=t,T,I");
  const TMeasuredCurve straight = ReadMeasuredCurve(linear, options);
  ASSERT_TRUE(straight.heatingRate);
  EXPECT_NEAR(straight.heatingRate->beta, 0.125, 1e-9);
  EXPECT_LT(straight.heatingRate->maxDeviation, 1e-6);
  EXPECT_TRUE(straight.warnings.empty());
  const TMeasuredCurve bent = ReadMeasuredCurve(bending, options);
  ASSERT_TRUE(bent.heatingRate);
  // The least-squares slope of a parabola over a symmetric span is its slope at the middle.
  EXPECT_NEAR(bent.heatingRate->beta, 0.125 + 0.05 * 297 / 600, 1e-6);
  ASSERT_EQ(bent.warnings.size(), 1u);
  EXPECT_EQ(bent.warnings[0].code, "heating_not_linear");
}

}  // namespace
}  // namespace tsc
