// tsccurve --fit and --simulate as a user runs them: the program in a temporary folder, its exit
// code, standard output and error.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

using TRunResult = TProgramRun;
using test::ReadFile;

// The fixture adds nothing: each test uses the inherited Run, Write and folder_. Relative file
// names such as "report.txt" or "sim.csv" are written and read in folder_.
class FitCommand : public test::TTsccurveFolder {};

// The four-peak reference curve under the data directory TSC_FIT_DATA. The tests below also take
// its measured range, 300 to 460 K, as known.
const std::string kReference = std::string(TSC_FIT_DATA) + "/four_peaks.txt";

TEST_F(FitCommand, FitsTheFourPeakReferenceInEveryFormat) {
  // The "four_peaks" entry of expected.json holds, per peak, the true E, Tm and s that the JSON
  // fit is checked against.
  const nlohmann::json want = nlohmann::json::parse(ReadFile(std::string(TSC_FIT_DATA) + "/expected.json"))["four_peaks"];
  const TRunResult json = Run({"--fit", kReference, "-f", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.err, "");
  const nlohmann::json got = nlohmann::json::parse(json.out);
  ASSERT_EQ(got["peaks"].size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const double E = want["peaks"][k]["E"].get<double>();
    // E must agree to 0.1% of its true value; Tm must agree to 0.1 K absolute.
    EXPECT_NEAR(got["peaks"][k]["E"]["value"].get<double>(), E, 1e-3 * E);
    EXPECT_NEAR(got["peaks"][k]["Tm"]["value"].get<double>(), want["peaks"][k]["Tm"].get<double>(), 0.1);
  }
  // The figure of merit must stay under 0.05 for the fit to count as good.
  EXPECT_LT(got["fom"].get<double>(), 0.05);
  // beta 2 as the window enters it, K/min: s per second as the reference has it (2 K/min), and the
  // same for the same rate in K/s.
  EXPECT_EQ(got["beta_unit"], "K/min");
  // k in eV/K is the SI value in J/K over the elementary charge in J/eV, about 8.617333262e-5. The
  // text report's second line must print the same digits.
  EXPECT_NEAR(got["boltzmann_constant_ev_per_k"].get<double>(), 1.380649e-23 / 1.602176634e-19, 1e-18);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(got["peaks"][k]["s_per_s"]["value"].get<double>() / want["peaks"][k]["s"].get<double>(), 1, 0.01) << k;
  for (const char* rate : {"2K/min", "0.03333333333333333 K/s"}) {
    // Each heating rate is one way to enter 2 K/min, so s must match the plain run to 1e-12. The
    // unit echoed is the rate's text from its first 'K': "2K/min" gives "K/min" and
    // "0.03333333333333333 K/s" gives "K/s".
    const nlohmann::json same = nlohmann::json::parse(Run({"--fit", kReference, "-f", "json", "--Beta", rate}).out);
    EXPECT_EQ(same["beta_unit"], std::string(rate).substr(std::string(rate).find('K'))) << rate;
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(same["peaks"][k]["s_per_s"]["value"].get<double>() / got["peaks"][k]["s_per_s"]["value"].get<double>(),
                  1, 1e-12) << rate;
  }

  // The report to a file is the report on standard output.
  const TRunResult report = Run({"--fit", kReference});
  ASSERT_EQ(report.exitCode, 0);
  // rfind with position 0 is a starts-with test: the report must open with exactly these two
  // header lines.
  EXPECT_EQ(report.out.rfind("fit: 4 peaks, kinetics first, background none, 256 points, 12 parameters, beta 2 K/min\n"
                             "E for CODATA 2018's Boltzmann constant k = 8.617333262",
                             0),
            0u)
      << report.out;
  // Each peak's block must print s in 1/s.
  EXPECT_NE(report.out.find("  s (1/s): "), std::string::npos) << report.out;
  ASSERT_EQ(Run({"--fit", kReference, "-o", "report.txt"}).exitCode, 0);
  // Writing with -o must give byte for byte what standard output gave.
  EXPECT_EQ(ReadFile(folder_ / "report.txt"), report.out);
  // "-o -" is standard output, as everywhere in tsccurve.
  const TRunResult dash = Run({"--fit", kReference, "-o", "-"});
  ASSERT_EQ(dash.exitCode, 0) << dash.err;
  EXPECT_EQ(dash.out, report.out);
  // "--" ends the options, as for the curve.
  EXPECT_EQ(Run({"--fit", kReference, "--"}).out, report.out);
  // Neither "-o -" nor "--" may create a file literally named "-".
  EXPECT_FALSE(fs::exists(folder_ / "-"));

  // The CSV: one row per point, the fit the sum of its parts, the residual measured less fit.
  const TRunResult csv = Run({"--fit", kReference, "-f", "csv"});
  ASSERT_EQ(csv.exitCode, 0);
  std::istringstream lines(csv.out);
  std::string line;
  std::size_t rows = 0;
  while (std::getline(lines, line)) {
    // Blank lines, '#' comments and the header row starting with 'T' are skipped, so only data
    // rows are counted.
    if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
    std::vector<double> v;
    std::istringstream fields(line);
    // Fields are parsed with strtod, so every value the CSV prints must parse as a number.
    for (std::string f; std::getline(fields, f, ',');) v.push_back(std::strtod(f.c_str(), nullptr));
    ASSERT_EQ(v.size(), 9u);  // T, measured, fit, 4 peaks, background, residual
    // The fit column must equal the sum of the four peaks and the background to 1e-12 relative.
    // The 1e-300 floor lets rows where all parts are zero pass.
    EXPECT_NEAR(v[2], v[3] + v[4] + v[5] + v[6] + v[7], 1e-12 * std::fabs(v[2]) + 1e-300);
    // Exact equality: the printed residual must be exactly the parsed measured value less the
    // parsed fit. This holds only if the columns are printed with enough digits to round-trip.
    EXPECT_EQ(v[8], v[1] - v[2]);
    ++rows;
  }
  // One row per point of the 256-point reference.
  EXPECT_EQ(rows, 256u);
}

// What --simulate writes, --fit gives back: general order over a linear background.
TEST_F(FitCommand, SimulatedCurveFitsBack) {
  const TRunResult sim = Run({"--simulate", "--kinetics", "general", "--peak", "1,1.1,360,1.5", "--peak",
                              "0.6,1.3,405,1.9", "--background", "linear", "--background-at", "0.02,1e-4",
                              "--range", "300:470:0.5", "-o", "sim.csv"});
  ASSERT_EQ(sim.exitCode, 0) << sim.err;
  // The fit is told the same kinetics and background the simulation used, so it should recover the
  // simulated parameters.
  const TRunResult fit = Run({"--fit", "sim.csv", "--kinetics", "general", "--background", "linear", "-f", "json"});
  ASSERT_EQ(fit.exitCode, 0) << fit.err;
  const nlohmann::json got = nlohmann::json::parse(fit.out);
  ASSERT_EQ(got["peaks"].size(), 2u);
  const double E[] = {1.1, 1.3}, Tm[] = {360, 405}, b[] = {1.5, 1.9};
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(got["peaks"][k]["E"]["value"].get<double>(), E[k], 1e-3 * E[k]);
    EXPECT_NEAR(got["peaks"][k]["Tm"]["value"].get<double>(), Tm[k], 0.1);
    EXPECT_NEAR(got["peaks"][k]["b"]["value"].get<double>(), b[k], 1e-3);
  }
  // The second --background-at value, 1e-4, must come back as the slope parameter B to within
  // 1e-7.
  EXPECT_NEAR(got["background_parameters"]["B"]["value"].get<double>(), 1e-4, 1e-7);
}

// The kinetics of models/ through the command line: each simulated peak comes back with its
// fourth parameter under its own name, which --fix holds.
TEST_F(FitCommand, ModelKineticsFitBackByName) {
  // Each case pairs a kinetics with the JSON key of its fourth peak parameter and the true value
  // of that parameter.
  const struct {
    const char* kinetics;
    const char* name;
    double value;
  } cases[] = {{"otor", "R", 0.9}, {"general-exact", "b", 2.4}, {"gaussian", "w", 0.04}, {"exponential", "w", 0.03}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kinetics);
    // The fourth --peak field carries the kinetics' own parameter, e.g. "1,1.1,390,0.900000" for
    // otor. to_string writes six decimals.
    const std::string peak = "1,1.1,390," + std::to_string(c.value);
    ASSERT_EQ(Run({"--simulate", "--kinetics", c.kinetics, "--peak", peak, "--range", "320:480:0.5", "-o", "sim.csv"}).exitCode, 0);
    const TRunResult fit = Run({"--fit", "sim.csv", "--kinetics", c.kinetics, "--peaks", "1", "-f", "json"});
    ASSERT_EQ(fit.exitCode, 0) << fit.err;
    const nlohmann::json got = nlohmann::json::parse(fit.out);
    EXPECT_EQ(got["kinetics"], c.kinetics);
    EXPECT_NEAR(got["peaks"][0]["E"]["value"].get<double>(), 1.1, 1e-4);
    // The named parameter must come back to 0.1% of its simulated value.
    EXPECT_NEAR(got["peaks"][0][c.name]["value"].get<double>(), c.value, 1e-3 * c.value);
    // The --fix value is the true one, e.g. "1:R=0.900000", so the fit still converges and only
    // the "fixed" mark is checked.
    const std::string fix = std::string("1:") + c.name + "=" + std::to_string(c.value);
    const TRunResult fixed = Run({"--fit", "sim.csv", "--kinetics", c.kinetics, "--peaks", "1", "--fix", fix, "-f", "json"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(nlohmann::json::parse(fixed.out)["peaks"][0][c.name]["fixed"], true);
  }
}

// A temperature that steps back is only a warning: the fit still runs and exits 0.
TEST_F(FitCommand, WarnsOfATemperatureSteppingBack) {
  std::string text = ReadFile(kReference);
  // The appended point lies below the last measured temperature, so it breaks the rising order at
  // the file's last line.
  text += "300 1e-15\n";  // after 460 K
  Write("back.txt", text);
  const TRunResult r = Run({"--fit", "back.txt", "--peaks", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The line number counts file lines, headers and comments included, not data points.
  EXPECT_NE(r.err.find("warning: The temperature steps back at line 259"), std::string::npos) << r.err;
}

// A log of time, temperature and current: refused until its columns are chosen, then fitted as the
// same curve, with the heating rate its time column measures.
TEST_F(FitCommand, ReadsTheChosenColumnsOfALog) {
  // The reference is rewritten as a three-column CSV log with a time column derived from the
  // temperature.
  std::istringstream reference(ReadFile(kReference));
  std::string log = "time (s),T (K),I\n", line;
  while (std::getline(reference, line)) {
    std::istringstream fields(line);
    double T = 0;
    std::string I;
    if (line.empty() || line[0] == '#' || !(fields >> T >> I)) continue;
    // The time is (T − 300)/0.125 s, i.e. a ramp of 0.125 K/s, so 301 K becomes 8 s. T is copied
    // as the original text before the first blank, so the temperatures match the reference
    // exactly.
    log += std::to_string((T - 300) / 0.125) + "," + line.substr(0, line.find_first_of(" \t")) + "," + I + "\n";
  }
  Write("log.csv", log);
  const TRunResult refused = Run({"--fit", "log.csv", "--peaks", "4"});
  // With three columns and no --columns, the file is refused as a usage error and the columns are
  // named in the message.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("the file has 3 columns (time (s), T (K), I)"), std::string::npos) << refused.err;
  const TRunResult plain = Run({"--fit", kReference, "--peaks", "4", "-f", "json"});
  const TRunResult chosen = Run({"--fit", "log.csv", "--columns", "t=time,T,I", "--peaks", "4", "-f", "json"});
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_EQ(nlohmann::json::parse(chosen.out)["peaks"], nlohmann::json::parse(plain.out)["peaks"]);
  // The rate must be derived from the time column: 0.125 K/s × 60 = 7.5 K/min.
  EXPECT_NE(chosen.err.find("heating rate of 0.125 K/s (7.5 K/min)"), std::string::npos) << chosen.err;
  // A time column taken for standard deviations holds values not above 0: refused.
  EXPECT_EQ(Run({"--fit", "log.csv", "--columns", "T,I,sigma=time"}).exitCode, 2);
}

// A column of standard deviations weights the points: the errors are (JᵀWJ)⁻¹, not scaled by the
// residual variance, so doubling every σ doubles every error (the optimum stays) and divides the
// reduced chi-square by 4; the report says how the errors were made.
TEST_F(FitCommand, WeightsByASigmaColumn) {
  // Two copies of the reference with a constant σ, 1e-15 in one and 2e-15 in the other, so they
  // differ only by a factor of 2 in every σ.
  std::istringstream reference(ReadFile(kReference));
  std::string one = "T,I,dI\n", two = one, line;
  while (std::getline(reference, line)) {
    std::istringstream fields(line);
    std::string T, I;
    // T == "T" skips a header row whose first field is the column name.
    if (line.empty() || line[0] == '#' || !(fields >> T >> I) || T == "T") continue;
    one += T + "," + I + ",1e-15\n";
    two += T + "," + I + ",2e-15\n";
  }
  Write("one.csv", one);
  Write("two.csv", two);
  const TRunResult a = Run({"--fit", "one.csv", "--columns", "T,I,sigma=dI", "--peaks", "4", "-f", "json"});
  // Run a relies on the sigma column alone to select sigma weights, while run b also passes
  // --weights sigma explicitly. Both must give the same kind of fit.
  const TRunResult b = Run({"--fit", "two.csv", "--columns", "T,I,sigma=dI", "--peaks", "4", "-f", "json", "--weights", "sigma"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  const nlohmann::json ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
  EXPECT_EQ(ja["weights"], "sigma");
  EXPECT_EQ(ja["errors"], "classic");
  EXPECT_EQ(ja["errors_scaled"], false);
  // Doubling σ quarters each weight 1/σ², so the reduced chi-square of b is 0.25 of a's.
  EXPECT_NEAR(jb["reduced_chi_square"].get<double>() / ja["reduced_chi_square"].get<double>(), 0.25, 1e-6);
  for (std::size_t k = 0; k < 4; ++k)
    for (const char* name : {"E", "Tm", "Im"}) {
      SCOPED_TRACE(name);
      const nlohmann::json &ea = ja["peaks"][k][name], &eb = jb["peaks"][k][name];
      EXPECT_NEAR(eb["value"].get<double>() / ea["value"].get<double>(), 1, 1e-7);
      // With unscaled (JᵀWJ)⁻¹ errors, doubling σ doubles each standard error exactly while
      // leaving the values unchanged.
      EXPECT_NEAR(eb["error"].get<double>() / ea["error"].get<double>(), 2, 1e-5);
    }
  const TRunResult report = Run({"--fit", "one.csv", "--columns", "T,I,sigma=dI", "--peaks", "4"});
  EXPECT_NE(report.out.find("reduced chi-square (sigma weights): "), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("errors: classic, from the points' standard deviations"), std::string::npos) << report.out;
  const TRunResult unit = Run({"--fit", kReference, "--peaks", "4", "--errors", "classic"});
  // Without a sigma column, classic errors are scaled by the residual variance, and the report
  // says so.
  EXPECT_NE(unit.out.find("errors: classic, scaled by the residual variance"), std::string::npos) << unit.out;
}

// Bad files and bad options: each a message on standard error, its exit code, nothing on output.
TEST_F(FitCommand, BadFilesAndOptions) {
  // Each case writes "in.txt" only when file is not empty. args is the full command line, and
  // message need only appear somewhere on standard error.
  struct TCase {
    const char* name;
    std::string file;  // written as "in.txt" when not empty
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const std::string good = ReadFile(kReference);
  // Exit 2 marks bad input or options, exit 1 a failure while running, such as the failed fit or
  // the unwritable output. In the point-count cases the minimum is one more than the parameters: 2
  // peaks at 3 parameters each need 7.
  const TCase cases[] = {
      {"no such file", "", {"--fit", "missing.txt"}, 2, "cannot read missing.txt: No such file or directory"},
      {"a word in the data", "T I\n300 1\n301 abc\n", {"--fit", "in.txt"}, 2, "in.txt: line 3: 'abc' is not a number"},
      {"a missing column", "300 1\n301\n", {"--fit", "in.txt"}, 2, "in.txt: line 2: the intensity column is missing"},
      {"not finite", "300 1\n301 nan\n", {"--fit", "in.txt"}, 2, "in.txt: line 2: the value 'nan' is not finite"},
      {"infinite temperature", "300 1\ninf 1\n", {"--fit", "in.txt"}, 2, "line 2: the value 'inf' is not finite"},
      {"a second header", "T I\n300 1\nT I\n", {"--fit", "in.txt"}, 2, "line 3: 'T' is not a number"},
      {"below 0 K", "300 1\n-5 1\n", {"--fit", "in.txt"}, 2, "line 2: the temperature is not above 0 K"},
      {"fewer points than parameters", "300 1\n301 2\n302 3\n303 2\n304 1\n", {"--fit", "in.txt", "--peaks", "2"}, 2,
       "5 points read; at least 7 are needed"},
      {"empty file", "# nothing\n", {"--fit", "in.txt"}, 2, "0 points read; at least 4 are needed"},
      {"flat curve", "300 0\n301 0\n302 0\n303 0\n304 0\n", {"--fit", "in.txt"}, 1,
       "the fit failed: the curve is zero everywhere"},
      {"unknown kinetics", "", {"--fit", kReference, "--kinetics", "third"}, 2, "unknown kinetics 'third'"},
      {"unknown background", "", {"--fit", kReference, "--background", "cubic"}, 2, "unknown background 'cubic'"},
      {"no peaks", "", {"--fit", kReference, "--peaks", "0"}, 2, "--peaks needs a whole number from 1 to 20"},
      {"too many peaks", "", {"--fit", kReference, "--peaks=21"}, 2, "--peaks needs a whole number from 1 to 20"},
      {"peaks and peak-at", "", {"--fit", kReference, "--peaks", "2", "--peak-at", "300,400"}, 2,
       "--peaks and --peak-at do not go together"},
      {"a bad temperature", "", {"--fit", kReference, "--peak-at", "300,abc"}, 2, "--peak-at: 'abc' is not a number"},
      {"a rate per hour", "", {"--fit", kReference, "--Beta", "2K/h"}, 2, "--Beta: '2K/h' is not a number"},
      {"a rate of 0", "", {"--fit", kReference, "--Beta", "0K/s"}, 2, "--Beta must be a number above 0, then K/min or K/s"},
      {"a format of the curve", "", {"--fit", kReference, "-f", "lines"}, 2, "unknown format 'lines' for --fit"},
      {"an unknown option", "", {"--fit", kReference, "--Et", "1"}, 2, "unknown option '--Et' for --fit or --simulate"},
      {"no file name", "", {"--fit"}, 2, "--fit needs a value"},
      {"a value to an option without one", "", {"--fit", kReference, "--celsius=yes"}, 2,
       "--celsius takes no value (see --help)"},
      {"an argument after --", "", {"--fit", kReference, "--", "more"}, 2, "unexpected argument 'more'"},
      {"fit and simulate", "", {"--fit", kReference, "--simulate"}, 2, "--fit and --simulate do not go together"},
      {"simulate without a peak", "", {"--simulate", "--range", "300:400:1"}, 2, "--simulate needs at least one --peak"},
      {"simulate without a range", "", {"--simulate", "--peak", "1,1,350"}, 2, "--simulate needs --range FROM:TO:STEP"},
      {"a step of 0", "", {"--simulate", "--peak", "1,1,350", "--range", "300:400:0"}, 2, "--range needs 0 < FROM <= TO"},
      {"an order above 2", "", {"--simulate", "--kinetics", "general", "--peak", "1,1,350,3", "--range", "300:400:1"}, 2,
       "--peak needs an order b with 1 < b <= 2"},
      {"a background without values", "", {"--simulate", "--peak", "1,1,350", "--range", "300:400:1", "--background",
       "linear"}, 2, "--background linear needs --background-at with 2 values"},
      {"unknown weights", "", {"--fit", kReference, "--weights", "counts"}, 2, "unknown weights 'counts'"},
      {"unknown errors", "", {"--fit", kReference, "--errors", "hc9"}, 2, "unknown errors 'hc9'"},
      {"sigma weights without a column", "", {"--fit", kReference, "--weights", "sigma"}, 2,
       "--weights sigma needs a sigma column"},
      {"a sigma column with other weights", "T I dI\n300 1 1\n301 2 1\n302 1 1\n303 0 1\n",
       {"--fit", "in.txt", "--columns", "T,I,sigma=dI", "--weights", "poisson"}, 2,
       "--weights poisson does not go with a sigma column"},
      {"weights in a simulation", "", {"--simulate", "--peak", "1,1,350", "--range", "300:400:1", "--weights", "poisson"},
       2, "--weights and --errors belong to --fit"},
      {"an output folder that is missing", "", {"--fit", kReference, "-o", "no/such/folder/out.txt"}, 1,
       "no/such/folder/out.txt"},
  };
  // "in.txt" is overwritten only by cases that supply a file; the others name missing.txt or the
  // reference directly.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.file.empty()) Write("in.txt", c.file);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every error message, whatever its cause, must begin with the program's "tsccurve: " prefix.
    EXPECT_EQ(r.err.rfind("tsccurve: ", 0), 0u) << r.err;
    // A failed run must print nothing on standard output, not even a partial report.
    EXPECT_EQ(r.out, "");
  }
}

// Constraints in the compact form and in a parameter file: what holds in the JSON, and the bad rows
// refused with exit 2 (the command line) or 1 (the file).
TEST_F(FitCommand, ConstraintsOnTheCommandLineAndInAFile) {
  // Two first-order peaks with true E 0.9 and 1.2 and Tm 350 and 400. The good cases constrain
  // these away from or onto their truth.
  ASSERT_EQ(Run({"--simulate", "--peak", "1,0.9,350", "--peak", "0.5,1.2,400", "--range", "300:460:0.5", "-o", "m.csv"})
                .exitCode,
            0);
  // The file fixes peak 1's E at 0.85 and bounds peak 2's Tm to 402–410, above its true 400 K, so
  // the fit should stop on the lower bound.
  Write("p.json", R"([{"E": {"value": 0.85, "fixed": true}}, {"Tm": {"min": 402, "max": 410}}])");
  struct TGood {
    const char* name;
    std::vector<std::string> args;
    std::size_t peak;   // from 0
    const char* key;    // Tm, E, ...
    double value;
    const char* mark;   // "fixed", "lower", "upper"
  };
  // Bounds sit away from the truth so they must bind: E of peak 2 is held at 1.25 (true 1.2) on
  // the lower side, Tm at 398 (true 400) on the upper. A --start of 0.7 only seeds the fit, which
  // returns to 0.9 with no mark. The command-line --fix of 0.8 must win over the file's 0.85.
  const TGood good[] = {
      {"fixed", {"--peaks", "2", "--fix", "1:E=0.85"}, 0, "E", 0.85, "fixed"},
      {"bounded", {"--peaks", "2", "--bound", "2:E=1.25:2"}, 1, "E", 1.25, "lower"},
      {"one-sided", {"--peaks", "2", "--bound=2:Tm=:398"}, 1, "Tm", 398, "upper"},
      {"started", {"--peaks", "2", "--start", "1:E=0.7"}, 0, "E", 0.9, ""},
      {"file, fixed", {"--parameters", "p.json"}, 0, "E", 0.85, "fixed"},
      {"file, bounded", {"--parameters", "p.json"}, 1, "Tm", 402, "lower"},
      {"file under the command line", {"--parameters", "p.json", "--fix", "1:E=0.8"}, 0, "E", 0.8, "fixed"},
  };
  for (const TGood& c : good) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--fit", "m.csv", "-f", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json got = nlohmann::json::parse(r.out);
    ASSERT_EQ(got["peaks"].size(), 2u);
    const nlohmann::json& e = got["peaks"][c.peak][c.key];
    // Values are checked to 1e-4 relative, whether they come from a constraint or from
    // convergence.
    EXPECT_NEAR(e["value"].get<double>(), c.value, 1e-4 * c.value);
    const std::string mark = c.mark;
    EXPECT_EQ(e.value("fixed", false), mark == "fixed");
    // "at_bound" appears only for a parameter resting on a bound. Fixed and free parameters have
    // no such key, which defaults to "" here.
    EXPECT_EQ(e.value("at_bound", ""), mark == "fixed" ? "" : mark);
    // A fixed parameter or one on a bound must report a null error. Only free parameters get a
    // number.
    EXPECT_EQ(e["error"].is_null(), !mark.empty());
    const bool boundMark = mark == "lower" || mark == "upper";
    // A peak with a parameter on a bound carries exactly one mark, coded "at_lower_bound" or
    // "at_upper_bound". Fixed or free parameters add none.
    EXPECT_EQ(got["peaks"][c.peak]["marks"].size(), boundMark ? 1u : 0u);
    if (boundMark) {
      EXPECT_EQ(got["peaks"][c.peak]["marks"][0]["code"], "at_" + mark + "_bound");
    }
  }

  // The background's parameters: A fixed, B bounded below the truth (0).
  const TRunResult background = Run({"--fit", "m.csv", "-f", "json", "--peaks", "2", "--background", "linear", "--fix",
                                     "bg:A=0.001", "--bound", "bg:B=:-1e-5"});
  ASSERT_EQ(background.exitCode, 0) << background.err;
  const nlohmann::json bg = nlohmann::json::parse(background.out)["background_parameters"];
  // Exact equality: a fixed value must come back unchanged.
  EXPECT_EQ(bg["A"]["value"], 0.001);
  EXPECT_EQ(bg["A"]["fixed"], true);
  EXPECT_NEAR(bg["B"]["value"].get<double>(), -1e-5, 1e-8);
  EXPECT_EQ(bg["B"]["at_bound"], "upper");

  // Three parameter files: a "fixed" that is a string rather than a boolean, truncated JSON, and a
  // b bound that a first-order fit cannot use.
  Write("bad.json", R"([{"E": {"value": 0.8, "fixed": "yes"}}])");
  Write("notjson.json", "[{");
  Write("b.json", R"([{"b": {"min": 1.2}}])");
  // Faults in the file itself exit 1, command-line faults exit 2. A well-formed file naming a
  // parameter the kinetics lacks is judged like the command line and also exits 2.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } bad[] = {
      {"no peak number", {"--peaks", "2", "--fix", "E=0.8"}, 2, "--fix needs a peak number"},
      {"no count", {"--fix", "1:E=0.8"}, 2, "need --peaks, --peak-at or --parameters"},
      {"unknown parameter", {"--peaks", "2", "--fix", "1:s=1e12"}, 2, "unknown parameter 's'"},
      {"peak 0", {"--peaks", "2", "--start", "0:E=1"}, 2, "the peak number '0' is not 1 to 20"},
      {"no equals sign", {"--peaks", "2", "--bound", "1:E"}, 2, "--bound needs PEAK:NAME=VALUE"},
      {"no colon", {"--peaks", "2", "--bound", "1:E=0.5"}, 2, "--bound needs NAME=LO:HI"},
      {"not a number", {"--peaks", "2", "--fix", "1:E=abc"}, 2, "--fix: 'abc' is not a number"},
      {"bounds crossed", {"--peaks", "2", "--bound", "1:Tm=400:380"}, 2, "peak 1: Tm: the lower bound 400 is not below"},
      {"fixed and bounded", {"--peaks", "2", "--fix", "1:E=1", "--bound", "1:E=0.5:2"}, 2, "peak 1: E is fixed"},
      {"a peak beyond the count", {"--peaks", "1", "--fix", "2:E=1"}, 2, "peak 2: constrained, but the fit has 1 peak"},
      {"b of first order", {"--peaks", "1", "--fix", "1:b=1.5"}, 2, "b belongs to general-order kinetics"},
      {"R of general order", {"--peaks", "1", "--kinetics", "general", "--start", "1:R=0.5"}, 2, "R belongs to OTOR kinetics"},
      {"w bound at 0", {"--peaks", "1", "--kinetics", "otor", "--bound", "1:w=0:0.1"}, 2, "peak 1: w must lie above 0"},
      {"w of OTOR", {"--peaks", "1", "--kinetics", "otor", "--bound", "1:w=0.01:0.1"}, 2,
       "w belongs to the kinetics of an energy distribution"},
      {"R not above 0", {"--peaks", "1", "--kinetics", "otor", "--fix", "1:R=0"}, 2, "peak 1: R must lie above 0"},
      {"E bound for all, not E", {"--bound", "Tm=300:400"}, 2, "bounds E only"},
      {"E bounds reversed", {"--bound", "E=2:1"}, 2, "--bound E needs 0 < LO < HI"},
      {"unknown background parameter", {"--peaks", "2", "--fix", "bg:D=1"}, 2, "unknown background parameter 'D'"},
      {"a background the fit has not", {"--peaks", "2", "--fix", "bg:A=0"}, 2, "constrained, but the fit has none"},
      {"peak-at outside the data", {"--peak-at", "290,400"}, 2, "290 K lies outside the measured range 300 to 460 K"},
      {"missing file", {"--parameters", "none.json"}, 1, "cannot read the parameter file 'none.json'"},
      {"a folder", {"--parameters", "."}, 1, "cannot read the parameter file '.'"},
      {"bad file", {"--parameters", "bad.json"}, 1, "bad.json: peak 1 E.fixed is not true or false"},
      {"not JSON", {"--parameters", "notjson.json"}, 1, "not JSON"},
      {"b in a file of first order", {"--parameters", "b.json"}, 2, "b belongs to general-order kinetics"},
  };
  // Each bad case runs on the two-peak m.csv and must print its message with nothing on standard
  // output.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--fit", "m.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRunResult r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

#ifdef TSC_IMAGE_OUTPUT
// Width and height from a PNG's header chunk; 0 x 0 for anything that is not a PNG.
std::pair<unsigned, unsigned> PngSize(const std::string& bytes) {
  // PNG layout: an 8-byte signature, then the first chunk's 4-byte length and its type at bytes
  // 12–15, which must be IHDR. Fewer than 24 bytes cannot hold the width and height, so such input
  // gives 0 x 0.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  const auto word = [&](std::size_t at) {
    unsigned v = 0;
    // The four bytes are read as a big-endian unsigned number, as PNG stores them; the cast keeps
    // bytes ≥ 0x80 from sign-extending.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  // The IHDR data starts at byte 16: the width first, then the height at byte 20.
  return {word(16), word(20)};
}

// The stroke colours of the SVG's paths drawn as unfilled lines (the series; the chart's walls are
// filled), one entry per path.
std::vector<std::string> SeriesPathColours(const std::string& svg) {
  std::vector<std::string> colours;
  std::size_t at = 0;
  // The text is cut at each "<g " into one piece per group, ending where the next group starts.
  while ((at = svg.find("<g ", at)) != std::string::npos) {
    // When no later group exists, find gives npos and min clips the piece to the end of the text.
    const std::size_t end = std::min(svg.find("<g ", at + 1), svg.size());
    const std::string group = svg.substr(at, end - at);
    at = end;
    const std::size_t stroke = group.find("stroke=\"#");
    // Only groups that draw unfilled lines with a "#" stroke colour count; filled groups are
    // skipped.
    if (group.find("fill=\"none\"") == std::string::npos || stroke == std::string::npos) continue;
    // Every path in a qualifying group repeats the group's colour. The offset 8 skips `stroke="`
    // and 7 characters keep "#" plus six hex digits.
    for (std::size_t p = group.find("<path"); p != std::string::npos; p = group.find("<path", p + 1))
      colours.push_back(group.substr(stroke + 8, 7));
  }
  return colours;
}

// --image draws the fit: a picture of the requested size and format (800x600 unless asked), in
// SVG one path per series (measured, fit, each peak, the background) in colours of their own, the
// legend as text, and under it the residual panel, its points in the measured points' colour.
// Anything that fails writes no picture and says why.
TEST_F(FitCommand, ImageDrawsTheFitOrNothing) {
  // An all-zero curve, which the fit refuses, lets the failure case check that no picture is left
  // behind.
  Write("flat.txt", "300 0\n301 0\n302 0\n303 0\n304 0\n");
  const std::string background = std::string(TSC_FIT_DATA) + "/four_peaks_background.txt";
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string file;         // the picture asked for
    unsigned width, height;   // of a PNG written
    std::size_t series;       // paths of an SVG written, the residual's included
    std::vector<std::string> texts;  // in the SVG, or on standard error when it fails
  };
  // An SVG's series count is measured, fit, each peak and the residual: 1 + 1 + 4 + 1 = 7, or 8
  // with a background. The PNG cases check only the header size.
  const TCase cases[] = {
      {"png, the default size", {"--fit", kReference, "--image", "fit.png"}, 0, "fit.png", 800, 600, 0, {}},
      {"png, sized", {"--fit", kReference, "--image", "fit.PNG", "--size", "1000x500"}, 0, "fit.PNG", 1000, 500, 0, {}},
      {"svg of four peaks", {"--fit", kReference, "--image", "fit.svg", "--size", "800x400"}, 0, "fit.svg", 0, 0, 7,
       {"測定値", "フィット", "ピーク1 (", "ピーク4 (", "Tm = ", "(×1E-14)", ">T (K)<"}},
      {"svg with a background", {"--fit", background, "--background", "linear", "--image", "bg.svg", "--size", "800x400"},
       0, "bg.svg", 0, 0, 8, {"測定値", "フィット", "ピーク4 (", "バックグラウンド"}},
      {"a failed fit", {"--fit", "flat.txt", "--image", "flat.png"}, 1, "flat.png", 0, 0, 0, {"the fit failed"}},
      {"a missing folder", {"--fit", kReference, "--image", "no/such/fit.png"}, 1, "no/such/fit.png", 0, 0, 0,
       {"no/such/fit.png", "No such file or directory"}},
      {"a name of no picture", {"--fit", kReference, "--image", "fit.jpg"}, 2, "fit.jpg", 0, 0, 0,
       {"--image needs a .png or .svg file name"}},
      {"a size of 0", {"--fit", kReference, "--image", "z.png", "--size", "0x10"}, 2, "z.png", 0, 0, 0,
       {"--size needs WxH"}},
      {"a size alone", {"--fit", kReference, "--size", "10x10"}, 2, "", 0, 0, 0, {"--size belongs to --image"}},
      {"a simulation", {"--simulate", "--peak", "1,1,350", "--range", "300:400:1", "--image", "s.png"}, 2, "s.png", 0,
       0, 0, {"--image draws a fit"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
      // A failed run must not leave the requested picture file behind.
      EXPECT_FALSE(!c.file.empty() && fs::exists(folder_ / c.file));
      for (const std::string& text : c.texts) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
      continue;
    }
    const std::string bytes = ReadFile(folder_ / c.file);
    if (c.width != 0) {
      EXPECT_EQ(PngSize(bytes), std::make_pair(c.width, c.height));
      continue;
    }
    // Every SVG case asks for 800x400, so the viewBox must carry that size.
    EXPECT_NE(bytes.find("viewBox=\"0 0 800 400\""), std::string::npos);
    const std::vector<std::string> colours = SeriesPathColours(bytes);
    EXPECT_EQ(colours.size(), c.series);
    EXPECT_EQ(std::set<std::string>(colours.begin(), colours.end()).size(), colours.size() - 1);
    EXPECT_EQ(colours.front(), colours.back());
    for (const std::string& text : c.texts) EXPECT_NE(bytes.find(text), std::string::npos) << text;
    // The four-peak fits must not draw a fifth peak in the legend.
    EXPECT_EQ(bytes.find("ピーク5"), std::string::npos);
  }
}
#endif

TEST_F(FitCommand, HelpTellsTheFit) {
  const TRunResult r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--fit FILE"), std::string::npos);
  EXPECT_NE(r.out.find("--simulate"), std::string::npos);
  // The fit's synopsis names the picture's options where this build draws pictures.
  const std::string synopsis = r.out.substr(r.out.find("tsccurve --fit FILE"));
  const std::string fitSynopsis = synopsis.substr(0, synopsis.find("\n  --fit FILE"));
#ifdef TSC_IMAGE_OUTPUT
  // Builds with pictures must list --image and its --size in the fit's synopsis; the #else branch
  // requires --image to be absent otherwise.
  EXPECT_NE(fitSynopsis.find("[-o FILE] [--image FILE [--size WxH]]"), std::string::npos) << fitSynopsis;
#else
  EXPECT_EQ(fitSynopsis.find("--image"), std::string::npos) << fitSynopsis;
#endif
}

// Output that cannot be written says where and why, and fails, as the rest of tsccurve does.
TEST_F(FitCommand, OutputThatCannotBeWritten) {
  // /dev/full accepts opening but fails every write with "No space left on device"; where it
  // cannot be opened the test is skipped.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full cannot be opened for writing here";
  const TRunResult r = Run({"--fit", kReference, "-o", "/dev/full"});
  EXPECT_EQ(r.exitCode, 1);
  // The whole of standard error is compared, including the localized stream-error text and the
  // system's reason, each on a single line.
  EXPECT_EQ(r.err, "tsccurve: /dev/full: ストリームへの書き込みエラー: No space left on device\n");
  const TRunResult sim = Run({"--simulate", "--peak", "1,1,350", "--range", "300:400:1", "-o", "/dev/full"});
  EXPECT_EQ(sim.exitCode, 1);
  // --simulate must fail the same way, with the same message, as --fit.
  EXPECT_EQ(sim.err, r.err);
}

}  // namespace
}  // namespace tsc
