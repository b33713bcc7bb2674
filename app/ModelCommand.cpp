// tsccurve's simulation of a rate-equation model file (--model): the luminescence, the current and
// the occupancies at every output point, as CSV or JSON, and on request a picture of the current
// and the luminescence against T.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "calc/CurveWriters.h"
#include "models/ModelFile.h"
#include "models/RateEquations.h"

namespace tsc {
namespace {

constexpr const char* kModelSynopsis = R"(
Simulating a rate-equation model:
  tsccurve --model FILE [-f csv|json] [-o FILE])";
constexpr const char* kModelImageSynopsis = " [--image FILE [--size WxH]]";
constexpr const char* kModelText = R"(
  simulates the traps, recombination centre and deep trap of the JSON model
  FILE under its heating program (ramps, holds, cooling) by the full stiff rate
  equations, or in quasi-equilibrium where the file asks for it, and writes
  every output point: t (s), T (K), the luminescence (cm^-3 s^-1), the current
  I = q mu(T) n_c F A (A) and the occupancies n_c, m, n_d and n_1, n_2, ...
  (cm^-3). csv (the default): "# " lines with the model's inputs, a header and
  one row per point; json: the inputs and the columns, snake_case keys. Every
  number is written at full precision. A model file that cannot be read or
  simulated says why and exits with 1.
)";
constexpr const char* kModelImageText = R"(  --image FILE draws the current and the luminescence of the last heating ramp
  against T with the window's chart, flat, each divided by its own maximum
  (the legend names the maxima), PNG or SVG by the suffix; --size WxH gives
  its size (default 640x440).
)";
constexpr const char* kModelExample = R"(
  tsccurve --model three_traps.json -o three_traps.csv
)";

// The picture synopsis and text are added only when DrawsPictures is true, the same condition
// under which PictureOptions can offer --image at all; the number format is ignored.
std::string ModelUsage(const TNumberFormat& = {}) {
  const bool pictures = DrawsPictures();
  std::string text = kModelSynopsis;
  if (pictures) text += kModelImageSynopsis;
  text += kModelText;
  if (pictures) text += kModelImageText;
  text += kModelExample;
  return text;
}

struct TModelCommandLine {
  std::string modelFile;
  std::string format = "csv";
  std::optional<std::string> output;
  bool help = false;
  TPictureRequest picture;
};

// Wrong usage raises TUsageError; with --help the checks after ReadOptions are skipped, so help
// works without a model file.
TModelCommandLine ReadModelCommandLine(int argc, char** argv) {
  TModelCommandLine c;
  std::vector<TOption> options = {
      {"--model", "", true, [&c](std::string_view v) { c.modelFile = std::string(v); }},
      FormatOption([&c](std::string_view v) { c.format = std::string(v); }),
      OutputOption(c.output),
      HelpOption(c.help, false),
  };
  // In a build without a window this list is empty, so --image and --size are rejected as unknown
  // options.
  for (TOption& option : PictureOptions(c.picture)) options.push_back(std::move(option));
  ReadOptions(argc, argv, options, " for --model");
  if (c.help) return c;
  if (c.modelFile.empty()) throw TUsageError{"--model needs a model file"};
  if (c.format != "csv" && c.format != "json") throw TUsageError{"unknown format '" + c.format + "' for --model (csv or json)"};
  // --size alone would draw nothing, so it is refused rather than ignored.
  if (c.picture.size && !c.picture.fileName) throw TUsageError{"--size belongs to --image"};
  return c;
}

// A number as JSON: its exact text, or null where it is not finite.
std::string JsonNumber(double x) { return std::isfinite(x) ? ExactNumberText(x) : "null"; }

// The "# " lines of the CSV: what the model file holds, in the order of its keys.
std::string CsvHead(const std::string& file, const models::TRateModel& m, std::size_t points,
                    const models::TSimulation& sim) {
  // A line break in the file's name would end the comment line.
  std::string name = file;
  // Both CR and LF are replaced by '?', keeping the name on its one comment line.
  for (char& ch : name)
    if (ch == '\n' || ch == '\r') ch = '?';
  std::string h = "# model " + name + "\n";
  h += "# start_temperature " + ExactNumberText(m.heating.T0) + " K\n";
  for (std::size_t i = 0; i < m.heating.segments.size(); ++i) {
    const auto& s = m.heating.segments[i];
    // A rate of exactly 0 is written as a hold; any other rate, negative for cooling, as a ramp,
    // e.g. "ramp at -1 K/s for 60 s".
    h += "# heating " + std::to_string(i + 1) + ": " +
         (s.rate == 0 ? "hold " + ExactNumberText(s.duration) + " s"
                      : "ramp at " + ExactNumberText(s.rate) + " K/s for " + ExactNumberText(s.duration) + " s") +
         "\n";
  }
  for (std::size_t i = 0; i < m.traps.size(); ++i) {
    const auto& t = m.traps[i];
    h += "# trap " + std::to_string(i + 1) + ": states " + ExactNumberText(t.N) + " cm^-3, electrons " +
         ExactNumberText(t.n0) + " cm^-3, energy " + ExactNumberText(t.E) + " eV, frequency " + ExactNumberText(t.s) +
         " s^-1, retrapping " + ExactNumberText(t.retrapping) + " cm^3 s^-1\n";
  }
  h += "# recombination " + ExactNumberText(m.recombination) + " cm^3 s^-1\n";
  h += "# deep_trap: states " + ExactNumberText(m.deep.N) + " cm^-3, electrons " + ExactNumberText(m.deep.n0) +
       " cm^-3, capture " + ExactNumberText(m.deep.capture) + " cm^3 s^-1\n";
  h += "# free_electrons " + ExactNumberText(m.freeElectrons) + " cm^-3\n";
  h += "# current: mobility " + ExactNumberText(m.cell.mobility) + " cm^2/(V s), mobility_exponent " +
       ExactNumberText(m.cell.mobilityExponent) + ", reference_temperature " +
       ExactNumberText(m.cell.referenceTemperature) + " K, field " + ExactNumberText(m.cell.field) + " V/cm, area " +
       ExactNumberText(m.cell.area) + " cm^2\n";
  // The solver line also records the requested points, the steps taken and the charge error, so
  // the CSV shows how the simulation went.
  h += std::string("# solver ") + (m.quasiEquilibrium ? "quasi-equilibrium (Dormand-Prince 5(4))" : "full (Rosenbrock4)") +
       ", tolerance " + ExactNumberText(m.tolerance) + ", points " + std::to_string(points) + ", steps " +
       std::to_string(sim.steps) + ", charge error " + ExactNumberText(sim.chargeError) + "\n";
  // The header's column order must match the row order in WriteModelCsv: seven fixed columns, then
  // one n_i per trap.
  h += "t (s),T (K),luminescence (cm^-3 s^-1),current (A),n_c (cm^-3),m (cm^-3),n_d (cm^-3)";
  for (std::size_t i = 0; i < m.traps.size(); ++i) h += ",n_" + std::to_string(i + 1) + " (cm^-3)";
  return h + "\n";
}

void WriteModelCsv(const std::string& file, const models::TRateModel& m, std::size_t points,
                   const models::TSimulation& sim, const TTextSink& sink) {
  sink(CsvHead(file, m, points, sim));
  std::string row;
  // Each value is followed by a comma; since a row always has at least seven values, the last
  // comma exists and is turned into the line break.
  for (std::size_t p = 0; p < sim.t.size(); ++p) {
    row.clear();
    for (double x : {sim.t[p], sim.T[p], sim.luminescence[p], sim.current[p], sim.nc[p], sim.m[p], sim.deep[p]})
      row += ExactNumberText(x) + ",";
    for (const auto& n : sim.n) row += ExactNumberText(n[p]) + ",";
    row.back() = '\n';
    sink(row);
  }
}

// The inputs as the model file names them, snake_case.
nlohmann::ordered_json JsonInputs(const std::string& file, const models::TRateModel& m, std::size_t points) {
  nlohmann::ordered_json in;
  in["model_file"] = file;
  in["start_temperature"] = m.heating.T0;
  in["heating"] = nlohmann::ordered_json::array();
  for (const auto& s : m.heating.segments) in["heating"].push_back({{"rate", s.rate}, {"duration", s.duration}});
  in["traps"] = nlohmann::ordered_json::array();
  for (const auto& t : m.traps)
    in["traps"].push_back({{"states", t.N}, {"electrons", t.n0}, {"energy", t.E}, {"frequency", t.s},
                           {"retrapping", t.retrapping}});
  in["recombination"] = m.recombination;
  in["deep_trap"] = {{"states", m.deep.N}, {"electrons", m.deep.n0}, {"capture", m.deep.capture}};
  in["free_electrons"] = m.freeElectrons;
  in["current"] = {{"mobility", m.cell.mobility}, {"mobility_exponent", m.cell.mobilityExponent},
                   {"reference_temperature", m.cell.referenceTemperature}, {"field", m.cell.field},
                   {"area", m.cell.area}};
  in["quasi_equilibrium"] = m.quasiEquilibrium;
  in["tolerance"] = m.tolerance;
  in["points"] = points;
  return in;
}

// {"inputs": {...}, "steps", "charge_error", "columns": {"t": [...], "temperature", "luminescence",
// "current", "free_electrons", "holes", "deep_trap", "traps": [[...], ...]}}; the columns are
// written piece by piece, so that a long simulation is never held as one text.
void WriteModelJson(const std::string& file, const models::TRateModel& m, std::size_t points,
                    const models::TSimulation& sim, const TTextSink& sink) {
  // A file name that is not UTF-8 is written with U+FFFD in place of its bad bytes.
  const std::string inputs = JsonInputs(file, m, points).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The head is written by hand rather than as one JSON value, so the columns can follow it in
  // pieces through the sink.
  sink("{\"inputs\":" + inputs + ",\"steps\":" + std::to_string(sim.steps) +
       ",\"charge_error\":" + JsonNumber(sim.chargeError) + ",\"columns\":{");
  // A column is sent once its text passes 65536 characters; std::exchange hands over the text and
  // leaves it empty, so a column of a million values goes out in chunks of about 64 KiB, and the
  // closing bracket goes with the last chunk.
  auto column = [&sink](const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i != 0) text += ",";
      text += JsonNumber(values[i]);
      if (text.size() > 65536) sink(std::exchange(text, {}));
    }
    sink(text + "]");
  };
  const std::pair<const char*, const std::vector<double>*> columns[] = {
      {"t", &sim.t},           {"temperature", &sim.T}, {"luminescence", &sim.luminescence},
      {"current", &sim.current}, {"free_electrons", &sim.nc}, {"holes", &sim.m}, {"deep_trap", &sim.deep}};
  // Each named column ends with a comma, which stays valid JSON because "traps" always follows.
  for (const auto& [name, values] : columns) {
    sink(std::string("\"") + name + "\":");
    column(*values);
    sink(",");
  }
  sink("\"traps\":[");
  // Trap columns are separated by commas; a model without traps gives "traps":[].
  for (std::size_t i = 0; i < sim.n.size(); ++i) {
    if (i != 0) sink(",");
    column(sim.n[i]);
  }
  sink("]}}\n");
}

// The points of the last heating ramp (the measurement after any partial heating or cooling), in
// time order: the picture is drawn against T, which only a ramp keeps in order.
std::vector<std::size_t> LastRampPoints(const models::THeatingProgram& program, const models::TSimulation& sim) {
  std::vector<std::size_t> points;
  // The segments are searched from the last backwards; the k-- > 0 test runs k from size-1 down to
  // 0 without unsigned wrap-around. The first segment with a positive rate is taken and the search
  // stops; a NaN rate fails the test and is skipped.
  for (std::size_t k = program.segments.size(); k-- > 0;) {
    if (!(program.segments[k].rate > 0)) continue;
    // The interval is closed, so a point exactly at a segment boundary also belongs to the ramp.
    // With no ramp at all the list stays empty.
    const double from = program.StartTime(k), to = from + program.segments[k].duration;
    for (std::size_t p = 0; p < sim.t.size(); ++p)
      if (sim.t[p] >= from && sim.t[p] <= to) points.push_back(p);
    break;
  }
  return points;
}

int SimulateModel(const TModelCommandLine& c, const TNumberFormat& numbers) {
  const models::TModelFile file = models::ReadModelFile(c.modelFile);
  // Every message names the model file.
  if (!file.error.empty())
    return Fail(file.error.find(c.modelFile) != std::string::npos ? file.error : c.modelFile + ": " + file.error);
  const std::vector<double> times = models::EvenTimes(file.model.heating, file.points);
  const models::TSimulation sim = models::Simulate(file.model, times);
  if (!sim.error.empty()) return Fail(c.modelFile + ": " + sim.error);
  // The output is written before the picture is drawn; a failed picture replaces the write's exit
  // code, and a failed write still lets the picture be drawn.
  const int written = WriteAndReport(c.output, [&](const TTextSink& sink) {
    if (c.format == "json") WriteModelJson(c.modelFile, file.model, file.points, sim, sink);
    else WriteModelCsv(c.modelFile, file.model, file.points, sim, sink);
  });
  if (c.picture.fileName) {
    std::vector<double> T, current, luminescence;
    // Only the last ramp's points are copied for the picture, since T keeps its order only while
    // heating.
    for (std::size_t p : LastRampPoints(file.model.heating, sim)) {
      T.push_back(sim.T[p]);
      current.push_back(sim.current[p]);
      luminescence.push_back(sim.luminescence[p]);
    }
    const std::string pictureFailure = WriteModelPicture(c.picture, T, current, luminescence, numbers);
    if (!pictureFailure.empty()) return Fail(pictureFailure);
  }
  return written;
}

// True when --model appears anywhere on the command line, before its options are read.
bool AsksForModel(int argc, char** argv) { return HasOption(argc, argv, "--model"); }

// Exit codes: 0 success, 1 a model file that cannot be read or simulated or output that could not be
// written, 2 wrong usage.
int RunModelCommand(int argc, char** argv, const TNumberFormat& numbers) {
  const TModelCommandLine c = ReadModelCommandLine(argc, argv);
  if (c.help) return WriteProgramText(ModelUsage());
  return SimulateModel(c, numbers);
}

}  // namespace

// The command's test, usage text and runner go together, so a caller can pick this command and run
// it.
TCommand ModelCommand() { return {AsksForModel, ModelUsage, RunModelCommand}; }

}  // namespace tsc
