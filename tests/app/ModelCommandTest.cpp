// tsccurve --model as a user runs it: the program in a temporary folder, its exit code, standard
// output and error, and the files it writes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/TsccurveFolder.h"

namespace tsc {
namespace {

namespace fs = std::filesystem;

const std::string kOneTrap = std::string(TSC_APP_DATA) + "/one_trap.json";
const std::string kThreeTraps = std::string(TSC_APP_DATA) + "/three_traps.json";

using test::ReadFile;

// The rows of a CSV after its "# " lines and header, each as numbers.
std::vector<std::vector<double>> CsvRows(const std::string& text, std::string* header) {
  std::istringstream lines(text);
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("# ")) continue;
    if (header != nullptr && header->empty()) {
      *header = line;
      continue;
    }
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

class ModelCommand : public test::TTsccurveFolder {};

// One trap without retrapping, fast recombination and a full deep trap that keeps the holes nearly
// constant: the luminescence column is the exact first-order curve (tests/models/reference_models.py,
// mpmath) within 1e-5 of its peak at 302, 304, ..., 480 K, and the current is q mu F A times it
// times the free electrons' lifetime 1/(A_m m). The JSON form holds the same numbers.
TEST_F(ModelCommand, SlowRetrappingCsvIsTheFirstOrderCurve) {
  std::vector<double> wantT, wantL;
  std::ifstream table(std::string(TSC_MODELS_DATA) + "/distribution.txt");
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string kind, E0, width;
    double T = 0, I = 0;
    if (words >> kind >> E0 >> width >> T >> I && kind == "gauss" && width == "0") wantT.push_back(T), wantL.push_back(I);
  }
  ASSERT_EQ(wantT.size(), 90u);
  const double top = *std::max_element(wantL.begin(), wantL.end());

  const TProgramRun csv = Run({"--model", kOneTrap});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  EXPECT_NE(csv.out.find("# trap 1: states 1e+10 cm^-3, electrons 1e+10 cm^-3, energy 1 eV"), std::string::npos);
  std::string header;
  const std::vector<std::vector<double>> rows = CsvRows(csv.out, &header);
  EXPECT_EQ(header, "t (s),T (K),luminescence (cm^-3 s^-1),current (A),n_c (cm^-3),m (cm^-3),n_d (cm^-3),n_1 (cm^-3)");
  ASSERT_EQ(rows.size(), 91u);  // 300 K and the reference's temperatures
  const double qmuFA = 1.602176634e-19 * 100 * 1000 * 0.5;
  const double recombination = 1e-4;
  double topCurrent = 0;
  for (std::size_t i = 0; i < wantT.size(); ++i)
    topCurrent = std::max(topCurrent, qmuFA * wantL[i] / (recombination * rows[i + 1][5]));
  for (std::size_t i = 0; i < wantT.size(); ++i) {
    const std::vector<double>& row = rows[i + 1];
    ASSERT_EQ(row.size(), 8u);
    EXPECT_NEAR(row[1], wantT[i], 1e-9);
    EXPECT_NEAR(row[0], wantT[i] - 300, 1e-9);
    EXPECT_NEAR(row[2], wantL[i], 1e-5 * top) << "T " << wantT[i];
    EXPECT_NEAR(row[3], qmuFA * wantL[i] / (recombination * row[5]), 1e-5 * topCurrent) << "T " << wantT[i];
    // Charge: the holes are the free and trapped electrons.
    EXPECT_NEAR(row[5], row[4] + row[6] + row[7], 1e-9 * row[5]);
  }

  const TProgramRun json = Run({"--model", kOneTrap, "-f", "json", "-o", "m.json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out, "");
  const nlohmann::json got = nlohmann::json::parse(ReadFile(folder_ / "m.json"));
  EXPECT_EQ(got["inputs"]["traps"][0]["energy"].get<double>(), 1.0);
  EXPECT_EQ(got["inputs"]["points"].get<int>(), 91);
  EXPECT_LT(got["charge_error"].get<double>(), 1e-12);
  const char* names[] = {"t", "temperature", "luminescence", "current", "free_electrons", "holes", "deep_trap"};
  for (std::size_t c = 0; c < 7; ++c) {
    ASSERT_EQ(got["columns"][names[c]].size(), 91u) << names[c];
    for (std::size_t i = 0; i < 91; ++i) EXPECT_EQ(got["columns"][names[c]][i].get<double>(), rows[i][c]) << names[c];
  }
  ASSERT_EQ(got["columns"]["traps"].size(), 1u);
  EXPECT_EQ(got["columns"]["traps"][0][90].get<double>(), rows[90][7]);
}

// A model file whose name is not UTF-8 and holds a line break: the JSON stays JSON (U+FFFD for the
// bad byte), the CSV's comment lines stay comments.
TEST_F(ModelCommand, OddFileNamesKeepTheFormats) {
  const std::string name = "m\xff\nx.json";
  Write(name, ReadFile(kOneTrap));
  const TProgramRun json = Run({"--model", name, "-f", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["inputs"]["model_file"].get<std::string>(), "m\xef\xbf\xbd\nx.json");
  const TProgramRun csv = Run({"--model", name});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_TRUE(csv.out.starts_with("# model m\xff?x.json\n# ")) << csv.out.substr(0, 40);
}

// A model file that cannot be read or simulated: exit 1, its problem named, nothing written.
TEST_F(ModelCommand, BadModelFilesFailWithTheirProblem) {
  const std::string good = ReadFile(kOneTrap);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  Write("not_json.json", "{\"traps\": [");
  Write("unknown_key.json", replaced("\"points\"", "\"pionts\""));
  Write("negative_energy.json", replaced("\"energy\": 1.0", "\"energy\": -1"));
  Write("overfull.json", replaced("\"electrons\": 1e10", "\"electrons\": 2e10"));
  const struct {
    std::string file, problem;
  } cases[] = {
      {"missing.json", "cannot open"},
      {"not_json.json", "not a JSON model"},
      {"unknown_key.json", "unknown key \"pionts\""},
      {"negative_energy.json", "trap 1: needs an energy"},
      {"overfull.json", "trap 1: needs 0 <= electrons <= states"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TProgramRun r = Run({"--model", c.file, "-o", "out.csv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("tsccurve: ")) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder_ / "out.csv"));
  }
}

TEST_F(ModelCommand, UsageErrorsExitTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--model"}, "--model needs a value"},
      {{"--model", kOneTrap, "-f", "tsv"}, "unknown format 'tsv' for --model (csv or json)"},
      {{"--model", kOneTrap, "--peaks", "2"}, "unknown option '--peaks' for --model"},
      {{"--model", kOneTrap, "--", "x"}, "unexpected argument 'x'"},
      {{"--model=", "-o", "x.csv"}, "--model needs a model file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TProgramRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The help lists the command with its example; a help that cannot be written is a failure.
TEST_F(ModelCommand, HelpListsItAndReportsALostText) {
  const TProgramRun help = Run({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("tsccurve --model FILE"), std::string::npos);
  EXPECT_NE(help.out.find("tsccurve --model three_traps.json -o three_traps.csv"), std::string::npos);
  const TProgramRun own = Run({"--model", kOneTrap, "--help"});  // the command's own part
  EXPECT_EQ(own.exitCode, 0);
  EXPECT_TRUE(own.out.starts_with("\nSimulating a rate-equation model:")) << own.out;
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full cannot be opened for writing here";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--model", kOneTrap, "--help"}}) {
    const TProgramRun r = Run(args, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
  }
}

#ifdef TSC_IMAGE_OUTPUT
// The picture: the current and the luminescence, each normalised to its maximum, which the legend
// above the plot names, so that the plot keeps the picture's width (640x440 unless asked); the
// lines go out as without it.
TEST_F(ModelCommand, DrawsCurrentAndLuminescence) {
  const TProgramRun r = Run({"--model", kThreeTraps, "--image", "m.svg", "-o", "m.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(folder_ / "m.csv"));
  // The SVG's texts joined in order (it writes a legend row in runs of one font each).
  const std::string svg = ReadFile(folder_ / "m.svg");
  std::string texts;
  for (std::size_t end = svg.find("</text>"); end != std::string::npos; end = svg.find("</text>", end + 1))
    texts += svg.substr(svg.rfind('>', end) + 1, end - svg.rfind('>', end) - 1);
  double top = 0;
  for (const std::vector<double>& row : CsvRows(ReadFile(folder_ / "m.csv"), nullptr))
    if (row.size() > 3) top = std::max(top, row[3]);
  char maximum[32];
  std::snprintf(maximum, sizeof maximum, "%.3g", top);  // 5.82e-07
  EXPECT_NE(texts.find("電流I (最大 " + std::string(maximum) + " A = 1)"), std::string::npos) << texts;
  EXPECT_NE(texts.find("発光L (最大 "), std::string::npos) << texts;
  EXPECT_NE(svg.find("viewBox=\"0 0 640 440\""), std::string::npos);
  // The last temperature label, 500 K, stands near the right side.
  const std::size_t last = svg.find(">500</text>");
  ASSERT_NE(last, std::string::npos);
  const std::size_t x = svg.rfind(" x=\"", last);
  EXPECT_GT(std::stod(svg.substr(x + 4)), 0.85 * 640);
  const TProgramRun missing = Run({"--model", kThreeTraps, "--image", "no/such/m.png", "-o", "m2.csv"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no/such/m.png"), std::string::npos) << missing.err;
}
#endif

}  // namespace
}  // namespace tsc
