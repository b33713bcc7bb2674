// The text forms of the curve, its report and its sweeps, and the reading of sweep values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/CurveWriters.h"
#include "calc/EntryFields.h"
#include "calc/ResultText.h"
#include "calc/Sweep.h"

namespace tsc {
namespace {

using Json = nlohmann::json;

const TNumberFormat kDot;

std::string Collect(const std::function<void(const TTextSink&)>& write) {
  std::string text;
  write([&](std::string_view piece) { text += piece; });
  return text;
}

TEST(CurveWriters, ExactNumberTextReadsBackToTheSameDouble) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},          {200, "200"},   {7.1e-21, "7.1e-21"}, {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"}, {DBL_MAX, "1.7976931348623157e+308"},
      {4.9406564584124654e-324, "5e-324"},  {-0.0, "-0"}, {HUGE_VAL, "inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExactNumberText(c.x), c.text);
    EXPECT_EQ(std::strtod(c.text, nullptr), c.x) << c.text;
  }
}

TEST(CurveWriters, CsvNamesTheInputsWhenThereAreAny) {
  const TCurvePoint points[] = {{200, 7.1e-21}, {200.2, HUGE_VAL}};
  TCurveInputs inputs{DefaultEntryTexts(kDot), ParseEntries(DefaultEntryTexts(kDot), kDot)};
  EXPECT_EQ(Collect([&](const TTextSink& s) { WriteCurveCsv(points, &inputs, s); }),
            "# Et = 0.8 eV\n# Nut = 1e+08 Hz\n# Nt = 1e+13 cm^-2\n# To = 200 K\n"
            "# Tend = 400 K\n# Beta = 2 K/min\n# S = 1 mm^2\n# Interval = 0.2 K\n"
            "# k = 1.381e-23 J/K, q = 1.602e-19 J/eV\n"
            "T (K),I\n200,7.1e-21\n200.2,inf\n");
  EXPECT_EQ(Collect([&](const TTextSink& s) { WriteCurveCsv(points, nullptr, s); }),
            "T (K),I\n200,7.1e-21\n200.2,inf\n");
}

TEST(CurveWriters, JsonFormsParseAndLeaveAbsentFiguresNull) {
  const TCurvePoint points[] = {{200, 1e-3}, {201, 2e-3}, {202, HUGE_VAL}};
  TEntryTexts texts = DefaultEntryTexts(kDot);
  texts[0] = "\xff 0.8";  // not UTF-8; the text is kept readable rather than refused
  const TCurveInputs inputs{texts, ParseEntries(DefaultEntryTexts(kDot), kDot)};
  const TPeakReport report = AnalyzePeak(points, inputs.values);

  const Json data = Json::parse(Collect([&](const TTextSink& s) { WriteCurveJson(points, inputs, report, kDot, s); }));
  EXPECT_EQ(data["inputs"]["Et"]["value"], 0.8);
  EXPECT_EQ(data["inputs"]["Et"]["text"], "\xef\xbf\xbd 0.8");
  EXPECT_EQ(data["constants"]["k"], 1.381e-23);
  EXPECT_EQ(data["points"][1][0], 201.0);
  EXPECT_TRUE(data["points"][2][1].is_null());  // JSON has no infinity

  const Json alone = Json::parse(PeakReportJson(report, kDot));
  EXPECT_EQ(alone, data["report"]);
  EXPECT_TRUE(alone["Tm"].is_null());
  EXPECT_TRUE(alone["omega"].is_null());
  EXPECT_FALSE(alone["warnings"].empty());
  EXPECT_EQ(alone["grid_maximum"]["text"], "202.0           INF");
}

TEST(CurveWriters, TextReportListsWhatIsThereAndWarnsOfTheRest) {
  TPeakReport r;
  r.hasPoints = true;
  r.gridMaximum = {284.8, 5.7e-10};
  r.analyticTm = 284.8026395967766;
  r.warnings = {"Something plain."};
  const std::string text = PeakReportText(r, kDot);
  EXPECT_NE(text.find("grid maximum: 284.8           5.7E-10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tm (first-order peak condition): 284.80264 K\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("omega"), std::string::npos) << text;
  EXPECT_NE(text.find("warning: Something plain.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nnote: beta enters as entered"), std::string::npos) << text;
  EXPECT_NE(text.find("no factor of 60"), std::string::npos) << text;
}

TEST(CurveWriters, TextReportWritesEveryNumberWithOneSeparator) {
  TPeakReport r;
  r.hasPoints = true;
  r.gridMaximum = {250, 5.7e-10};
  r.analyticTm = 284.8026395967766;
  r.filledFraction = 0.25;
  r.releasedFraction = 0.75;
  r.releasedByArea = 0.7499;
  r.warnings = {"The largest value is at the last grid point (399.8 K): the peak lies above the range."};
  const struct {
    TNumberFormat format;
    const char* lines;
  } cases[] = {
      {{'.', ","},
       "grid maximum: 250.0           5.7E-10\n"
       "Tm (first-order peak condition): 284.80264 K\n"
       "traps still filled at Tend: 0.25\n(nu_t/beta) * integral of I dT: 0.7499\n1 - traps still filled: 0.75\n"
       "warning: The largest value is at the last grid point (399.8 K): the peak lies above the range.\n"},
      {{',', "."},
       "grid maximum: 250,0           5,7E-10\n"
       "Tm (first-order peak condition): 284,80264 K\n"
       "traps still filled at Tend: 0,25\n(nu_t/beta) * integral of I dT: 0,7499\n1 - traps still filled: 0,75\n"
       "warning: The largest value is at the last grid point (399,8 K): the peak lies above the range.\n"},
  };
  // The closing note on beta's units has no decimal number in it.
  for (const auto& c : cases) {
    EXPECT_EQ(PeakReportText(r, c.format), c.lines + std::string("note: ") + kBetaAsEnteredNote + "\n")
        << c.format.decimalSeparator;
  }
}

TEST(CurveWriters, SweepRowsAndTheHeatingRateEstimate) {
  const auto row = [](double beta, double tm) {
    TSweepRow r{beta, {}, {}};
    r.report.hasPoints = true;
    r.report.refined = TCurvePoint{tm, 1};
    return r;
  };
  // Peaks that move up with β; the fit's figures are checked against the reference elsewhere.
  const std::vector<TSweepRow> rows = {row(1, 384.5), row(2, 393.0), row(4, 402.0)};
  const std::string tsv = Collect([&](const TTextSink& s) { WriteSweepTsv("Beta", rows, s); });
  EXPECT_EQ(tsv.substr(0, tsv.find('\n')).find("Beta\tgrid_T\tgrid_I\tTm\t"), 0u);
  EXPECT_NE(tsv.find("\n# heating-rate estimate"), std::string::npos);
  EXPECT_EQ(Collect([&](const TTextSink& s) { WriteSweepTsv("Et", rows, s); }).find('#'), std::string::npos);

  const Json json = Json::parse(Collect([&](const TTextSink& s) { WriteSweepJson("Beta", rows, kDot, s); }));
  EXPECT_EQ(json["rows"].size(), rows.size());
  EXPECT_EQ(json["rows"][0]["report"]["Tm"], 384.5);
  EXPECT_TRUE(json["heating_rate"].is_object());

  std::vector<TSweepRow> unrefined = rows;
  unrefined[1].report.refined.reset();
  const Json without = Json::parse(Collect([&](const TTextSink& s) { WriteSweepJson("Beta", unrefined, kDot, s); }));
  EXPECT_TRUE(without["heating_rate"].is_null());
  EXPECT_EQ(without["heating_rate_rows"]["left_out"][0]["value"], 2);
}

// The estimate rests on the rows it can stand behind, names the others, and a failed row is written
// with its message in place of figures.
TEST(CurveWriters, HeatingRateEstimateNamesTheRowsItLeavesOut) {
  const auto row = [](double beta, double tm, double across = 100) {
    TSweepRow r{beta, {}, {}};
    r.report.hasPoints = true;
    r.report.refined = TCurvePoint{tm, 1};
    r.report.pointsAcrossWidth = across;
    return r;
  };
  TSweepRow failed{3, {}, "an arithmetic error"};
  TSweepRow unresolved = row(5, 0);
  unresolved.report.refined.reset();
  const std::vector<TSweepRow> rows = {row(1, 384.5), row(2, 393.0), failed, unresolved, row(6, 399, 12), row(8, 411.0)};
  const std::string tsv = Collect([&](const TTextSink& s) { WriteSweepTsv("Beta", rows, s); });
  EXPECT_NE(tsv.find("\n3\t\t\t"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\terror: an arithmetic error\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("# heating-rate estimate from"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("# standard errors: E "), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("# rows used: Beta = 1, 2, 8\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("# rows left out: Beta = 3 (its curve failed); Beta = 5 (no refined Tm); Beta = 6 (fewer "
                     "than 20 grid points across omega)\n"),
            std::string::npos)
      << tsv;
  EXPECT_NE(tsv.find("# beta enters as entered"), std::string::npos) << tsv;

  const Json json = Json::parse(Collect([&](const TTextSink& s) { WriteSweepJson("Beta", rows, kDot, s); }));
  EXPECT_TRUE(json["rows"][2]["report"].is_null());
  EXPECT_EQ(json["rows"][2]["error"], "an arithmetic error");
  EXPECT_TRUE(json["heating_rate"]["E_standard_error"].is_number());
  EXPECT_EQ(json["heating_rate_rows"]["used"], Json({1, 2, 8}));
  EXPECT_EQ(json["heating_rate_rows"]["left_out"].size(), 3u);

  // Two of the three rows left are one rate measured twice.
  const std::vector<TSweepRow> repeated = {row(2, 393.0), row(2, 393.0), row(4, 402.0)};
  const std::string twice = Collect([&](const TTextSink& s) { WriteSweepTsv("Beta", repeated, s); });
  EXPECT_NE(twice.find("# heating-rate estimate: not available"), std::string::npos) << twice;
}

// The curves of a sweep on one thread and on several give the same rows, in the order of the values;
// a value whose calculation fails leaves its row with the message and the others computed.
TEST(Sweep, ComputesTheSameRowsOnAnyNumberOfThreads) {
  TTscParameters base;
  base.Et = 0.5;
  base.Interval = 0.5;
  const TSweep sweep = ParseSweep("Beta=1,2,0,4,8,16,32,0.5,0.25", kDot);
  std::vector<std::size_t> order;
  const TSweepResult one = ComputeSweep(base, sweep, 1, kDot, {[&](std::size_t done) { order.push_back(done); }});
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const std::string oneText = Collect([&](const TTextSink& s) { WriteSweepJson("Beta", one.rows, kDot, s); });
  for (const unsigned threads : {2u, 4u, 0u}) {
    SCOPED_TRACE(threads);
    const TSweepResult many = ComputeSweep(base, sweep, threads, kDot);
    EXPECT_EQ(Collect([&](const TTextSink& s) { WriteSweepJson("Beta", many.rows, kDot, s); }), oneText);
    EXPECT_EQ(many.overflows, one.overflows);
  }
  ASSERT_EQ(one.rows.size(), 9u);
  for (std::size_t i = 0; i < one.rows.size(); ++i) {
    EXPECT_EQ(one.rows[i].value, sweep.values[i]);
    EXPECT_EQ(one.rows[i].error.empty(), sweep.values[i] != 0) << i;
  }
  EXPECT_TRUE(one.rows[0].report.refined);
}

TEST(Sweep, ReadsListsAndRanges) {
  const struct {
    const char* text;
    char separator;
    std::size_t field;
    std::vector<double> values;
  } cases[] = {
      {"Beta=1,2,4,8", '.', 5, {1, 2, 4, 8}},
      {"Et=0.5", '.', 0, {0.5}},
      {"Et= 0.5 , 1e0", '.', 0, {0.5, 1}},
      {"Et=0.5:0.7:0.1", '.', 0, {0.5, 0.6, 0.7}},
      {"To=300:200:-50", '.', 3, {300, 250, 200}},
      {"Tend=400:400:1", '.', 4, {400}},
      {"Et=0,5;0,6", ',', 0, {0.5, 0.6}},
      {"Interval=0:1:0,5", ',', 7, {0, 0.5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TSweep sweep = ParseSweep(c.text, TNumberFormat{c.separator, ","});
    EXPECT_EQ(sweep.field, c.field);
    ASSERT_EQ(sweep.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(sweep.values[i], c.values[i], 1e-15);
  }
}

TEST(Sweep, RefusesWhatItCannotSweep) {
  std::string tooLong = "Beta=1";
  for (std::size_t i = 0; i < kMaxSweepValues; ++i) tooLong += ",1";
  const struct {
    std::string text;
    const char* message;  // a part of the message
  } cases[] = {
      {"Beta", "NAME=VALUES"},
      {"Kelvin=1,2", "unknown quantity 'Kelvin'"},
      {"Beta=", "empty"},
      {"Beta=  ", "empty"},
      {"Beta=1,,2", "empty item"},
      {"Beta=1,2,", "empty item"},
      {"Beta=1,x", "'x' は浮動小数点数ではありません"},
      {"Beta=1e999", "オーバーフロー"},
      {"Beta=1:2", "start:stop:step"},
      {"Beta=1:2:3:4", "start:stop:step"},
      {"Beta=1:5:0", "must not be 0"},
      {"Beta=1:5:-1", "leads away"},
      {"Beta=0:10000:1", "at most 10000"},
      {"Beta=-1e308:1e308:1e-300", "at most 10000"},
      {tooLong, "at most 10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      ParseSweep(c.text, kDot);
      ADD_FAILURE() << "no error";
    } catch (const ESweepError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tsc
