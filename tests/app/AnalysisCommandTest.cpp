// tsccurve --analyse as a user runs it: each method on exact model curves (tests/analysis/ModelCurves.h,
// the rate equations with the exponential integral) against the trap they were written from, the
// wrong uses and bad files, the JSON's keys, the CSV's points and the pictures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/analysis/ModelCurves.h"
#include "tests/app/TsccurveFolder.h"

namespace tsc {
namespace {

using test::TTrap;

constexpr double kK = 8.617333262e-5;  // CODATA 2018, eV/K

class AnalysisCommand : public test::TTsccurveFolder {
 public:
  using test::TTsccurveFolder::Write;
  // Writes the exact curve of `traps` as "T (K),I" at full precision.
  void WriteCurve(const std::string& name, const std::vector<TTrap>& traps, double beta, double T0, double T1,
                  double step, double stopT = 0) {
    std::string text = "T (K),I\n";
    char line[64];
    for (const TCurvePoint& p : test::ModelCurve(traps, beta, T0, T1, step, stopT)) {
      std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.T, p.I);
      text += line;
    }
    Write(name, text);
  }
};

// The trap of tests/analysis/initial_rise_bias.py (Tm 384.560 K at 1 K/s): over the default range
// (10 % down to 0.1 %) the initial rise gives E 0.5135 % low, over 0.3 % to 30 % (314.2809 K to
// 360.2602 K) 1.7458 % low.
const TTrap kMain{1.0, 1e12};
constexpr double kBias10 = -0.00513501;
constexpr double kBias30 = -0.0174576;

// Lines of the compensation law ln τ0 = ln τc − E/(kTc) with Tc 380 K and τc 10 s; `off` multiplies
// the frequency factor of every other line, so that they no longer meet.
std::vector<TTrap> Sampled(double off) {
  std::vector<TTrap> traps;
  for (double E : {0.9, 1.0, 1.1, 1.2}) {
    const double s = std::exp(E / (kK * 380) - std::log(10.0));
    traps.push_back({E, traps.size() % 2 == 1 ? s * off : s});
  }
  return traps;
}

// The two traps of tests/analysis/joint_series.py, heated at its four rates.
const std::vector<TTrap> kJointTraps = {{0.9, 1e11, 1}, {1.2, 1e13, 0.6}};
constexpr double kJointRates[] = {0.1, 0.3, 1, 3};

// Writes the four curves, each over A + B T when `background` is set, and gives their options.
std::vector<std::string> JointSeries(AnalysisCommand& t, bool background = false) {
  std::vector<std::string> args = {"joint-fit"};
  for (double beta : kJointRates) {
    const std::string name = "j" + std::to_string(beta) + ".csv";
    std::string text = "T (K),I\n";
    char line[64];
    for (const TCurvePoint& p : test::ModelCurve(kJointTraps, beta, 280, 520, 0.5)) {
      std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.T, p.I + (background ? 1e-4 * beta * (1 + p.T / 400) : 0));
      text += line;
    }
    t.Write(name, text);
    args.insert(args.end(), {"--curve", name, "--rate", std::to_string(beta)});
  }
  return args;
}

struct TCase {
  const char* name;
  // Writes the curves and gives the command line after "--analyse".
  std::function<std::vector<std::string>(AnalysisCommand&)> setUp;
  std::vector<std::tuple<const char*, double, double>> figures;  // key of "result", truth, tolerance
  const char* notice;  // a code that must be among the notices, or ""
};

// Each method on exact curves: the figures of its result against the traps the curves come from.
TEST_F(AnalysisCommand, EachMethodRecoversTheTrap) {
  // The charge released between 280 and 440 K at 0.1 K/s: n0 (exp(−ρ(280)) − exp(−ρ(440))).
  const TTrap charged{1.0, 1e12, 2e-9};
  const double Q = 2e-9 * (std::exp(-test::Released(charged, 0.1, 280)) - std::exp(-test::Released(charged, 0.1, 440)));
  const double q = 1.602176634e-19;
  const auto QOf = [](const TTrap& trap, double lo, double hi) {
    return trap.n0 * (std::exp(-test::Released(trap, 0.1, lo)) - std::exp(-test::Released(trap, 0.1, hi)));
  };
  const TCase cases[] = {
      {"initial rise, 10 %",
       [](AnalysisCommand& t) {
         t.WriteCurve("m.csv", {kMain}, 1, 250, 450, 0.5);
         return std::vector<std::string>{"initial-rise", "--curve", "m.csv"};
       },
       {{"energy", 1 + kBias10, 2e-4}, {"model_bias", kBias10, 2e-4}},
       ""},
      {"initial rise to 30 %, over a constant background",
       [](AnalysisCommand& t) {
         std::string text = "T (K),I\n";
         char line[64];
         for (const TCurvePoint& p : test::ModelCurve({kMain}, 1, 250, 450, 0.5)) {
           std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.T, p.I + 0.01);
           text += line;
         }
         t.Write("m.csv", text);
         return std::vector<std::string>{"initial-rise", "--curve", "m.csv", "--window", "314.2809:360.2602",
                                         "--background-level", "0.01"};
       },
       {{"energy", 1 + kBias30, 5e-4}},
       "initial_rise_above_fraction"},
      // The Bucci line of an exact first-order peak is exact: E within 1e-4, ln τ0 = −ln s.
      {"bucci",
       [](AnalysisCommand& t) {
         t.WriteCurve("m.csv", {{1.0, 1e12}}, 0.1, 280, 440, 0.25);
         return std::vector<std::string>{"bucci", "--curve", "m.csv", "--rate", "6K/min"};
       },
       {{"energy", 1.0, 1e-4}, {"ln_tau0", -std::log(1e12), 3e-3}},
       ""},
      {"bucci into the next peak",
       [](AnalysisCommand& t) {
         t.WriteCurve("m.csv", {{1.0, 1e12}, {1.3, 1e12}}, 0.1, 280, 520, 0.25);
         return std::vector<std::string>{"bucci", "--curve", "m.csv", "--rate", "0.1", "--peak-near", "360"};
       },
       {},
       "bucci_range_into_next_peak"},
      // Tm refined from the curves: the line is the true one.
      {"heating rate",
       [](AnalysisCommand& t) {
         std::vector<std::string> args = {"heating-rate"};
         for (double beta : {0.05, 0.1, 0.2, 0.5}) {
           const std::string name = "b" + std::to_string(beta) + ".csv";
           t.WriteCurve(name, {{1.0, 1e12}}, beta, 300, 420, 1);
           args.insert(args.end(), {"--curve", name, "--rate", std::to_string(beta)});
         }
         return args;
       },
       {{"energy", 1.0, 1e-4}, {"ln_frequency_factor", std::log(1e12), 5e-3}},
       ""},
      // Over 1 cm²: P = Q/A, N = Q/(qA).
      {"charge",
       [charged](AnalysisCommand& t) {
         t.WriteCurve("m.csv", {charged}, 0.1, 280, 440, 0.5);
         return std::vector<std::string>{"charge", "--curve", "m.csv", "--rate", "0.1", "--area", "1e-4"};
       },
       {{"charge", Q, 1e-6 * Q}, {"polarization", Q / 1e-4, 1e-6 * Q / 1e-4}, {"carriers_per_area", Q / (q * 1e-4), 1e-6 * Q / (q * 1e-4)}},
       ""},
      // Two traps fitted as two peaks: each one's charge, n0 (exp(−ρ(lo)) − exp(−ρ(hi))).
      {"charge per fitted peak",
       [](AnalysisCommand& t) {
         t.WriteCurve("m.csv", {{1.0, 1e12, 2e-9}, {1.2, 1e12, 1e-9}}, 0.1, 280, 520, 0.5);
         return std::vector<std::string>{"charge", "--curve", "m.csv", "--rate", "0.1", "--peaks", "2"};
       },
       {{"charge_peak_1", QOf({1.0, 1e12, 2e-9}, 280, 520), 1e-3 * QOf({1.0, 1e12, 2e-9}, 280, 520)},
        {"charge_peak_2", QOf({1.2, 1e12, 1e-9}, 280, 520), 1e-3 * QOf({1.2, 1e12, 1e-9}, 280, 520)}},
       ""},
      // Four lines of the compensation law meet at Tc 380 K, ln τc = ln 10.
      {"thermal sampling",
       [](AnalysisCommand& t) {
         std::vector<std::string> args = {"thermal-sampling", "--rate", "0.1"};
         int i = 0;
         for (const TTrap& trap : Sampled(1)) {
           const double tm = test::FirstOrderTm(trap.E, trap.s, 0.1);
           const std::string name = "w" + std::to_string(i++) + ".csv";
           t.WriteCurve(name, {trap}, 0.1, tm - 50, tm + 40, 0.25);
           args.insert(args.end(), {"--curve", name});
         }
         return args;
       },
       {{"compensation_temperature", 380, 0.05}, {"ln_compensation_tau", std::log(10.0), 2e-3}},
       ""},
      {"thermal sampling, lines that do not meet",
       [](AnalysisCommand& t) {
         std::vector<std::string> args = {"thermal-sampling", "--rate", "0.1"};
         int i = 0;
         for (const TTrap& trap : Sampled(20)) {
           const double tm = test::FirstOrderTm(trap.E, trap.s, 0.1);
           const std::string name = "w" + std::to_string(i++) + ".csv";
           t.WriteCurve(name, {trap}, 0.1, tm - 50, tm + 40, 0.25);
           args.insert(args.end(), {"--curve", name});
         }
         return args;
       },
       {},
       "compensation_lines_do_not_meet"},
      // One trap per peak shared by the four curves: the exact traps back, from the single fits'
      // start, or from a start off by 5 % in E over a fitted background.
      {"joint fit",
       [](AnalysisCommand& t) {
         std::vector<std::string> args = JointSeries(t);
         args.insert(args.end(), {"--peaks", "2"});
         return args;
       },
       {{"energy_1", 0.9, 1e-6}, {"energy_2", 1.2, 1e-6}, {"ln_frequency_factor_1", std::log(1e11), 1e-4},
        {"ln_frequency_factor_2", std::log(1e13), 1e-4}},
       ""},
      {"joint fit over a linear background, from a given start",
       [](AnalysisCommand& t) {
         std::vector<std::string> args = JointSeries(t, true);
         args.insert(args.end(), {"--start", "0.85:1e11,1.25:1e13", "--background", "linear"});
         return args;
       },
       {{"energy_1", 0.9, 1e-6}, {"energy_2", 1.2, 1e-6}, {"ln_frequency_factor_1", std::log(1e11), 1e-4},
        {"ln_frequency_factor_2", std::log(1e13), 1e-4}},
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.setUp(*this);
    args.insert(args.begin(), "--analyse");
    args.insert(args.end(), {"-f", "json"});
    const TProgramRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    for (const auto& [key, truth, tolerance] : c.figures) {
      ASSERT_TRUE(j["result"].contains(key)) << key;
      EXPECT_NEAR(j["result"][key].get<double>(), truth, tolerance) << key;
    }
    if (j["result"].contains("energy")) {
      EXPECT_GT(j["result"]["energy_standard_error"].get<double>(), 0);
    }
    bool found = *c.notice == 0;
    for (const auto& n : j["notices"]) found = found || n["code"] == c.notice;
    EXPECT_TRUE(found) << c.notice << "\n" << run.out;
    if (*c.notice != 0) {
      EXPECT_NE(run.err.find("warning: "), std::string::npos);
    }
  }
}

// A single trap heated to stops below its peak keeps its Tm (one plateau, named a peak) and its
// initial-rise E; the rows are in rising Tstop whatever the order given.
TEST_F(AnalysisCommand, PartialHeatingOfOneLevelIsAPlateau) {
  const double tm = test::FirstOrderTm(1.0, 1e12, 0.1);
  std::vector<std::string> args = {"--analyse", "partial-heating", "-f", "json"};
  for (double stop : {330.0, 300.0, 310.0, 320.0}) {
    const std::string name = "p" + std::to_string(static_cast<int>(stop)) + ".csv";
    WriteCurve(name, {{1.0, 1e12}}, 0.1, 280, 440, 0.5, stop);
    args.insert(args.end(), {"--curve", name, "--stop", std::to_string(stop)});
  }
  const TProgramRun run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  const auto& rows = j["tables"]["rows"];
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["stop_temperature"].get<double>(), 300 + 10.0 * static_cast<double>(i));
    EXPECT_NEAR(rows[i]["peak_temperature"].get<double>(), tm, 0.01);
    EXPECT_NEAR(rows[i]["energy"].get<double>(), 1.0, 0.01);
  }
  ASSERT_EQ(j["tables"]["segments"].size(), 1u);
  EXPECT_EQ(j["tables"]["segments"][0]["kind"], "peak");
}

// The JSON's keys as --help names them, and the CSV's Bucci points on the true line
// ln τ = −ln s + E/(kT).
TEST_F(AnalysisCommand, JsonKeysAndCsvPoints) {
  WriteCurve("m.csv", {{1.0, 1e12}}, 0.1, 280, 440, 0.25);
  const TProgramRun json = Run({"--analyse", "bucci", "--curve", "m.csv", "--rate", "0.1", "-f", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  for (const char* key : {"method", "curves", "result", "tables", "lines", "notices", "x_quantity", "y_quantity"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["curves"][0]["heating_rate"], 0.1);

  const TProgramRun csv = Run({"--analyse", "bucci", "--curve", "m.csv", "--rate", "0.1", "-f", "csv", "-o", "b.csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::istringstream lines(test::ReadFile(folder_ / "b.csv"));
  std::string line;
  std::size_t points = 0, fit = 0;
  bool header = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("#")) continue;
    if (line == "line,x,y") {
      header = true;
      continue;
    }
    const std::size_t a = line.find(','), b = line.find(',', a + 1);
    const std::string name = line.substr(0, a);
    const double x = std::stod(line.substr(a + 1, b - a - 1)), y = std::stod(line.substr(b + 1));
    EXPECT_NEAR(y, -std::log(1e12) + 1.0 * x, 2e-3) << line;
    (name == "points" ? points : fit)++;
  }
  EXPECT_TRUE(header);
  EXPECT_GT(points, 20u);
  EXPECT_EQ(fit, 2u);
}

// The joint fit's tables and CSV: each curve's Tm is the first-order peak of the true trap at its β,
// and the CSV holds every point of every curve with a fit that meets it.
TEST_F(AnalysisCommand, JointFitTablesAndCsv) {
  std::vector<std::string> args = JointSeries(*this);
  args.insert(args.begin(), "--analyse");
  args.insert(args.end(), {"-f", "json"});
  const TProgramRun json = Run(args);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  for (const char* key : {"method", "curves", "result", "tables", "lines", "notices"}) EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["method"], "joint-fit");
  for (const char* key : {"energy_1_standard_error", "frequency_factor_2", "frequency_factor_2_standard_error"})
    EXPECT_TRUE(j["result"].contains(key)) << key;
  const auto& peaks = j["tables"]["peaks"];
  ASSERT_EQ(peaks.size(), 8u);
  for (const auto& row : peaks) {
    const TTrap& trap = kJointTraps[row["peak"].get<std::size_t>() - 1];
    EXPECT_NEAR(row["peak_temperature"].get<double>(), test::FirstOrderTm(trap.E, trap.s, row["heating_rate"]), 1e-4);
  }
  EXPECT_EQ(j["tables"]["curves"].size(), 4u);

  args.back() = "csv";
  const TProgramRun csv = Run(args);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string line;
  std::size_t rows = 0;
  while (std::getline(lines, line) && line.starts_with("#")) {}
  EXPECT_EQ(line, "curve,T,measured,fit,residual");
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      cells.push_back(line.substr(from, comma - from));
    cells.push_back(line.substr(from));
    ASSERT_EQ(cells.size(), 5u) << line;
    // strtod: the tails far below the peaks hold numbers below the doubles' normal range.
    const double measured = std::strtod(cells[2].c_str(), nullptr), fit = std::strtod(cells[3].c_str(), nullptr);
    EXPECT_NEAR(fit, measured, 1e-9 * std::abs(measured) + 1e-15) << line;
    EXPECT_NEAR(std::strtod(cells[4].c_str(), nullptr), measured - fit, 1e-15) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 4u * 481u);
}

// Wrong uses exit with 2, files that cannot be read or analysed with 1, each with a message.
TEST_F(AnalysisCommand, RefusesWrongUsesAndBadFiles) {
  WriteCurve("m.csv", {{1.0, 1e12}}, 0.1, 280, 440, 1);
  Write("bad.csv", "T,I\n300,1\n301,x\n");
  Write("flat.csv", "T,I\n300,0\n301,0\n302,0\n303,0\n304,0\n305,0\n");
  const std::vector<std::vector<std::string>> usage = {
      {"--analyse", "nope", "--curve", "m.csv"},
      {"--analyse", "bucci", "--rate", "0.1"},
      {"--analyse", "bucci", "--curve", "m.csv", "--rate", "0.1", "--fraction", "0.2"},
      {"--analyse", "initial-rise", "--curve", "m.csv", "--curve", "m.csv"},
      {"--analyse", "partial-heating", "--stop", "300", "--curve", "m.csv"},
      {"--analyse", "bucci", "--curve", "m.csv", "--rate", "-1"},
      {"--analyse", "bucci", "--curve", "m.csv", "--rate", "0.1", "-f", "xml"},
      {"--analyse", "initial-rise", "--curve", "m.csv", "--window", "350:300"},
      {"--analyse", "charge", "--curve", "m.csv", "--rate", "0.1", "--image", "q.png"},
      {"--analyse", "joint-fit", "--curve", "m.csv", "--rate", "0.1", "--peaks", "2", "--start", "1:1e12"},
      {"--analyse", "joint-fit", "--curve", "m.csv", "--rate", "0.1", "--start", "1:1e12,0.9"},
      {"--analyse", "joint-fit", "--curve", "m.csv", "--rate", "0.1", "--peaks", "1.5"},
      {"--analyse", "heating-rate", "--curve", "m.csv", "--rate", "0.1", "--background", "linear"},
  };
  for (const auto& args : usage) {
    const TProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args[1] << " " << args.back();
    EXPECT_NE(r.err.find("tsccurve: "), std::string::npos);
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
      {{"--analyse", "bucci", "--curve", "missing.csv", "--rate", "0.1"}, "missing.csv"},
      {{"--analyse", "initial-rise", "--curve", "bad.csv"}, "line 3"},
      {{"--analyse", "bucci", "--curve", "m.csv"}, "heating rate"},
      {{"--analyse", "initial-rise", "--curve", "flat.csv"}, "initial-rise: "},
  };
  for (const auto& [args, message] : failures) {
    const TProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const TProgramRun help = Run({"--analyse", "bucci", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* method :
       {"initial-rise", "bucci", "heating-rate", "charge", "partial-heating", "thermal-sampling", "joint-fit"})
    EXPECT_NE(help.out.find("tsccurve --analyse " + std::string(method)), std::string::npos) << method;
}

#ifdef TSC_IMAGE_OUTPUT
// Each kind of plot is written as a PNG (and an SVG by its suffix).
TEST_F(AnalysisCommand, DrawsThePlots) {
  WriteCurve("m.csv", {{1.0, 1e12}}, 0.1, 280, 440, 0.5);
  WriteCurve("n.csv", {{1.0, 1e12}}, 0.2, 280, 440, 0.5);
  WriteCurve("o.csv", {{1.0, 1e12}}, 0.5, 280, 440, 0.5);
  const std::vector<std::vector<std::string>> runs = {
      {"initial-rise", "--curve", "m.csv", "--image", "a.png"},
      {"bucci", "--curve", "m.csv", "--rate", "0.1", "--image", "b.svg"},
      {"heating-rate", "--curve", "m.csv", "--rate", "0.1", "--curve", "n.csv", "--rate", "0.2", "--curve", "o.csv",
       "--rate", "0.5", "--image", "c.png"},
      {"partial-heating", "--curve", "m.csv", "--stop", "300", "--curve", "n.csv", "--stop", "310", "--plot", "energy",
       "--image", "d.png"},
      {"thermal-sampling", "--rate", "0.1", "--curve", "m.csv", "--curve", "n.csv", "--image", "e.png", "--size",
       "300x200"},
      {"joint-fit", "--curve", "m.csv", "--rate", "0.1", "--curve", "n.csv", "--rate", "0.2", "--image", "f.png"},
  };
  for (std::vector<std::string> args : runs) {
    const std::string image = args[args.size() - (args[args.size() - 2] == "--size" ? 3 : 1)];
    args.insert(args.begin(), "--analyse");
    const TProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = test::ReadFile(folder_ / image);
    EXPECT_TRUE(image.ends_with(".svg") ? bytes.find("<svg") != std::string::npos : bytes.starts_with("\x89PNG"))
        << image;
  }
}
#endif

}  // namespace
}  // namespace tsc
