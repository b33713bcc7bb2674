// tsccurve's analyses of measured curves (--analyse METHOD): initial rise, Bucci plot, heating-rate
// series, released charge, partial heating, thermal sampling and the joint fit of a series, each
// written as a text report, JSON or CSV of its plotted lines, and drawn as its plot (--image).
#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/AnalysisOutput.h"
#include "analysis/InitialRise.h"
#include "analysis/JointFit.h"
#include "analysis/MeasuredSeries.h"
#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "fit/MeasuredFile.h"

namespace tsc {
namespace {

constexpr const char* kAnalysisSynopsis = R"(
Analysing measured curves:
  tsccurve --analyse METHOD --curve FILE [--rate RATE] [--stop T] [--label TEXT]
           [--curve FILE ...] [--columns LIST] [--celsius] [--fraction F]
           [--window T1:T2] [--end T] [--peak-near T] [--area A]
           [--background-level I | --background-curve FILE] [--plot tm|energy]
           [--peaks N | --start E:S,...] [--background none|linear]
           [-f report|json|csv] [-o FILE])";
constexpr const char* kAnalysisImageSynopsis = " [--image FILE [--size WxH]]";
constexpr const char* kAnalysisOptions = R"(
  METHOD             initial-rise, bucci or charge, of one curve; heating-rate,
                     partial-heating, thermal-sampling or joint-fit, of a
                     series of curves (examples below)
  --curve FILE       a measured curve, read as --fit reads it; --rate, --stop
                     and --label that follow it are its own
  --rate RATE        its heating rate in K/s, or with the unit "2K/min"; before
                     the first --curve, the rate of every curve without one.
                     Without a rate, the time column chosen by --columns gives
                     it. Needed by bucci, heating-rate, charge and
                     thermal-sampling
  --stop T           the temperature the curve was heated to before it
                     (partial-heating)
  --label TEXT       its name in the report and the plot (the file's name)
  --columns LIST     the columns of every curve, as for --fit ("t=1,T,I")
  --celsius          the temperatures of the files and options are in Celsius
  --fraction F       initial-rise, partial-heating: the top of the rising edge
                     used, of the peak's maximum (0 < F < 1, default 0.1)
  --window T1:T2     initial-rise, bucci, partial-heating, thermal-sampling:
                     the points between T1 and T2 in place of the default range
  --end T            bucci, thermal-sampling: the end T* of the integrals (the
                     last point)
  --peak-near T      initial-rise, bucci, heating-rate, thermal-sampling: the
                     peak nearest T (without it, the largest)
  --area A           charge: the electrode area in m^2, for the polarization
                     and the trapped carriers per area
  --background-level I  a constant current taken off each curve
  --background-curve FILE  a measured background (two columns T and I) taken
                     off each curve, interpolated at its temperatures
  --plot tm|energy   partial-heating: --image draws Tm (the default) or the
                     initial-rise E against Tstop
  --peaks N          joint-fit: start from the single fits of every curve with
                     N first-order peaks (without it, as many as they find);
                     charge: also the charge of each of N first-order peaks
                     fitted to the curve
  --start E:S,...    joint-fit: start from these traps, one per peak, E in eV
                     and s in 1/s ("0.9:1e11,1.2:1e13")
  --background none|linear  joint-fit (and charge with --peaks): each curve's
                     own background, none (the default) or A + B T fitted
                     with it
  -f FORMAT          report (the default: the figures with their standard
                     errors, the tables and the notices with their codes),
                     json (the same, snake_case keys: "method", "curves",
                     "result", "tables", "lines", "notices"), csv (every
                     plotted line: "line,x,y" rows, the axes in "# " lines;
                     charge: "quantity,value,standard_error,unit"; joint-fit:
                     "curve,T,measured,fit,residual")
  -o FILE            writes FILE, put in place only when it is complete, in
                     place of standard output ("-" is standard output)
)";
constexpr const char* kAnalysisImageOptions = R"(  --image FILE       draws the method's straight-line plot with the window's
                     chart, PNG or SVG by the suffix: ln I or ln tau or
                     ln(Tm^2/beta) against 1/(kT), Tm or E against Tstop, the
                     sampled Bucci lines meeting at the compensation point,
                     each curve with its joint fit
  --size WxH         the picture's size in pixels (default 640x440)
)";
constexpr const char* kAnalysisTail = R"(
Energies are in eV, temperatures in K, k is CODATA's. A curve that cannot be
read or analysed says why on standard error and exits with 1; the notices
(warnings with their codes) go to the report and to standard error.

  tsccurve --analyse initial-rise --curve m.csv --fraction 0.1
  tsccurve --analyse bucci --curve m.csv --rate 0.1
  tsccurve --analyse heating-rate --curve a.csv --rate 0.05 --curve b.csv \
           --rate 0.1 --curve c.csv --rate 0.2
  tsccurve --analyse charge --curve m.csv --rate 2K/min --area 1e-4
  tsccurve --analyse partial-heating --curve p1.csv --stop 320 --curve p2.csv \
           --stop 330 --curve p3.csv --stop 340
  tsccurve --analyse thermal-sampling --rate 0.1 --curve w1.csv --curve w2.csv \
           --curve w3.csv
  tsccurve --analyse joint-fit --curve a.csv --rate 0.1 --curve b.csv \
           --rate 0.3 --curve c.csv --rate 1 --peaks 2
)";

// The options a method takes beyond the common ones.
struct TMethod {
  std::string_view name;
  bool series;     // several curves; otherwise one
  bool needsRate;  // β enters the figures
  std::vector<std::string_view> takes;
};

const std::vector<TMethod>& Methods() {
  static const std::vector<TMethod> methods = {
      {"initial-rise", false, false, {"--fraction", "--window", "--peak-near", "--background-level", "--background-curve"}},
      {"bucci", false, true, {"--window", "--end", "--peak-near", "--background-level", "--background-curve"}},
      {"heating-rate", true, true, {"--peak-near"}},
      {"charge", false, true, {"--area", "--background-level", "--background-curve", "--peaks", "--background"}},
      {"partial-heating", true, false,
       {"--stop", "--fraction", "--window", "--background-level", "--background-curve", "--plot"}},
      {"thermal-sampling", true, true, {"--window", "--end", "--peak-near", "--background-level", "--background-curve"}},
      {"joint-fit", true, true, {"--peaks", "--start", "--background"}},
  };
  return methods;
}

std::string AnalysisUsage(const TNumberFormat& = {}) {
  const bool pictures = DrawsPictures();
  std::string text = kAnalysisSynopsis;
  if (pictures) text += kAnalysisImageSynopsis;
  text += kAnalysisOptions;
  if (pictures) text += kAnalysisImageOptions;
  return text + kAnalysisTail;
}

// The command line: the analysis' own options (TAnalysisChoices) and the curves, format and output.
struct TAnalysisLine : TAnalysisChoices {
  std::string methodName;
  const TMethod* method = nullptr;
  std::vector<TSeriesEntry> entries;
  std::optional<double> defaultRate;
  TRateUnit defaultUnit = TRateUnit::KelvinPerSecond;
  TColumnChoice columns;
  std::set<std::string> given;  // the method's own options used
  bool rateKnown = true;  // every curve's β given or measured (it is 1 where the method does not use it)
  std::string format = "report";
  std::optional<std::string> output;
  bool help = false;
  TPictureRequest picture;
};

// "0.1", "0.1K/s" or "2K/min": a positive rate and its unit.
std::pair<double, TRateUnit> Rate(std::string_view text) {
  return OptionRate("--rate", text, TRateUnit::KelvinPerSecond);
}

// "E:s,E:s,...": the traps a joint fit starts from, each E and s above 0.
std::vector<TJointTrap> JointStart(std::string_view text) {
  std::vector<TJointTrap> traps;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view trap = text.substr(0, comma);
    const std::size_t colon = trap.find(':');
    if (colon == std::string_view::npos) throw TUsageError{"--start needs E:S for each peak (\"0.9:1e11,1.2:1e13\")"};
    const double E = OptionNumber("--start", trap.substr(0, colon)), s = OptionNumber("--start", trap.substr(colon + 1));
    if (!(E > 0 && s > 0)) throw TUsageError{"--start needs E and s above 0"};
    traps.push_back({E, s});
    if (traps.size() > kMaxJointPeaks) throw TUsageError{"--start takes at most " + std::to_string(kMaxJointPeaks) + " peaks"};
    if (comma == std::string_view::npos) return traps;
    text.remove_prefix(comma + 1);
  }
}

TSeriesEntry& LastCurve(TAnalysisLine& c, std::string_view option) {
  if (c.entries.empty()) throw TUsageError{std::string(option) + " belongs to the --curve before it"};
  return c.entries.back();
}

std::vector<TOption> AnalysisOptions(TAnalysisLine& c) {
  auto own = [&c](std::string_view name, std::function<void(std::string_view)> apply) {
    return TOption{std::string(name), "", true, [&c, name, apply](std::string_view v) {
                     c.given.insert(std::string(name));
                     apply(v);
                   }};
  };
  std::vector<TOption> options = {
      {"--analyse", "", true,
       [&c](std::string_view v) {
         // "--analyse --help" asks for the help, not for a method of that name.
         if (v == "--help" || v == "-h") c.help = true;
         else c.methodName = std::string(v);
       }},
      {"--curve", "", true,
       [&c](std::string_view v) {
         TSeriesEntry entry;
         entry.file = std::string(v);
         c.entries.push_back(std::move(entry));
       }},
      {"--rate", "", true,
       [&c](std::string_view v) {
         const auto [rate, unit] = Rate(v);
         if (c.entries.empty()) c.defaultRate = rate, c.defaultUnit = unit;
         else c.entries.back().beta = rate, c.entries.back().unit = unit;
       }},
      own("--stop", [&c](std::string_view v) { LastCurve(c, "--stop").stopT = OptionNumber("--stop", v); }),
      {"--label", "", true, [&c](std::string_view v) { LastCurve(c, "--label").label = std::string(v); }},
      {"--columns", "", true,
       [&c](std::string_view v) {
         try {
           c.columns = ParseColumnChoice(v);
         } catch (const EMeasuredCurveError& e) {
           throw TUsageError{std::string("--columns: ") + e.what()};
         }
         if (!c.columns.sigma.empty()) throw TUsageError{"--columns: the analyses do not weight by a sigma column"};
       }},
      {"--celsius", "", false, [&c](std::string_view) { c.celsius = true; }},
      own("--fraction",
          [&c](std::string_view v) {
            c.fraction = OptionNumber("--fraction", v);
            if (!(c.fraction > 0 && c.fraction < 1)) throw TUsageError{"--fraction needs 0 < F < 1"};
          }),
      own("--window",
          [&c](std::string_view v) {
            const std::size_t colon = v.find(':');
            if (colon == std::string_view::npos) throw TUsageError{"--window needs T1:T2"};
            c.windowLow = OptionNumber("--window", v.substr(0, colon));
            c.windowHigh = OptionNumber("--window", v.substr(colon + 1));
            if (!(*c.windowLow < *c.windowHigh)) throw TUsageError{"--window needs T1 < T2"};
          }),
      own("--end", [&c](std::string_view v) { c.endT = OptionNumber("--end", v); }),
      own("--peak-near", [&c](std::string_view v) { c.peakNear = OptionNumber("--peak-near", v); }),
      own("--area",
          [&c](std::string_view v) {
            c.area = OptionNumber("--area", v);
            if (!(*c.area > 0)) throw TUsageError{"--area must be above 0"};
          }),
      own("--background-level", [&c](std::string_view v) { c.backgroundLevel = OptionNumber("--background-level", v); }),
      own("--background-curve", [&c](std::string_view v) { c.backgroundCurve = std::string(v); }),
      own("--plot",
          [&c](std::string_view v) {
            if (v != "tm" && v != "energy") throw TUsageError{"--plot needs tm or energy"};
            c.plotEnergy = v == "energy";
          }),
      own("--peaks",
          [&c](std::string_view v) {
            const double n = OptionNumber("--peaks", v);
            if (!(n >= 1 && n <= static_cast<double>(kMaxJointPeaks) && n == std::floor(n)))
              throw TUsageError{"--peaks needs a whole number from 1 to " + std::to_string(kMaxJointPeaks)};
            c.joint.peakCount = static_cast<std::size_t>(n);
          }),
      own("--start", [&c](std::string_view v) { c.joint.peaks = JointStart(v); }),
      own("--background",
          [&c](std::string_view v) {
            if (v != "none" && v != "linear") throw TUsageError{"--background needs none or linear"};
            c.joint.background = v == "linear" ? TJointBackground::Linear : TJointBackground::None;
          }),
      FormatOption([&c](std::string_view v) { c.format = std::string(v); }),
      OutputOption(c.output),
      HelpOption(c.help, false),
  };
  for (TOption& option : PictureOptions(c.picture)) options.push_back(std::move(option));
  return options;
}

TAnalysisLine ReadAnalysisLine(int argc, char** argv) {
  TAnalysisLine c;
  ReadOptions(argc, argv, AnalysisOptions(c), " for --analyse");
  if (c.help) return c;
  for (const TMethod& m : Methods())
    if (m.name == c.methodName) c.method = &m;
  if (c.method == nullptr) throw TUsageError{"unknown method '" + c.methodName + "' for --analyse (see --help)"};
  const TMethod& m = *c.method;
  for (const std::string& option : c.given) {
    if (std::find(m.takes.begin(), m.takes.end(), option) == m.takes.end())
      throw TUsageError{option + " does not go with --analyse " + std::string(m.name)};
  }
  if (c.entries.empty()) throw TUsageError{"--analyse needs a --curve FILE"};
  if (!m.series && c.entries.size() > 1) throw TUsageError{"--analyse " + std::string(m.name) + " takes one --curve"};
  if (c.format != "report" && c.format != "json" && c.format != "csv")
    throw TUsageError{"unknown format '" + c.format + "' for --analyse (report, json or csv)"};
  if (c.backgroundLevel && c.backgroundCurve) throw TUsageError{"--background-level and --background-curve do not go together"};
  if (c.picture.size && !c.picture.fileName) throw TUsageError{"--size belongs to --image"};
  if (c.picture.fileName && m.name == "charge") throw TUsageError{"--analyse charge draws no plot"};
  if (c.joint.peakCount && !c.joint.peaks.empty()) throw TUsageError{"--peaks and --start do not go together"};
  const double offset = c.celsius ? kCelsiusZero : 0;
  for (std::optional<double>* t : {&c.windowLow, &c.windowHigh, &c.endT, &c.peakNear})
    if (*t) **t += offset;
  for (TSeriesEntry& e : c.entries) {
    e.columns = c.columns;
    if (!e.beta && c.defaultRate) e.beta = c.defaultRate, e.unit = c.defaultUnit;
    // β only enters the figures of the methods that need it; the others take any.
    if (!e.beta && !m.needsRate && c.columns.time.empty()) e.beta = 1, c.rateKnown = false;
  }
  return c;
}

// ---- Writing it ------------------------------------------------------------------------------

std::string Text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

std::string CellText(const TJson& v) {
  if (v.is_null()) return "-";
  if (v.is_number()) return Text(v.get<double>());
  return v.get<std::string>();
}

std::string ReportText(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series, const TAnalysisOutput& out) {
  std::string t = "analysis: " + std::string(c.method->name) + "\n";
  for (const TSeriesCurve& s : series) {
    t += "curve: " + s.label;
    if (c.rateKnown) t += ", beta " + Text(s.beta) + " K/s";
    if (s.stopT) t += ", Tstop " + Text(*s.stopT) + " K";
    t += ", " + std::to_string(s.points.size()) + " points\n";
  }
  for (const TFigure& f : out.figures) {
    t += f.name + ": " + Text(f.value);
    if (f.error) t += " +- " + Text(*f.error);
    if (!f.unit.empty()) t += " " + f.unit;
    t += "\n";
  }
  for (const TTable& table : out.tables) {
    t += table.name + ":\n ";
    for (const std::string& column : table.columns) t += " " + column;
    t += "\n";
    for (const TJson& row : table.rows) {
      t += " ";
      for (const std::string& column : table.columns) t += " " + CellText(row[column]);
      t += "\n";
    }
  }
  if (out.figures.empty() && out.tables.empty()) t += "no result (see the notices)\n";
  for (const TNotice& n : out.notices) t += "notice [" + n.code + "]: " + n.text + "\n";
  return t;
}

int RunAnalysis(const TAnalysisLine& c, const TNumberFormat& numbers) {
  std::vector<TSeriesCurve> series;
  TAnalysisOutput out;
  try {
    series = ReadMeasuredSeries(c.entries, c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin);
    out = AnalysisOutput(c.method->name, c, series);
  } catch (const EMeasuredFileError& e) {
    return Fail(e.what());
  } catch (const EAnalysisError& e) {
    return Fail(std::string(c.method->name) + ": " + e.what());
  }
  TNotices read;
  for (const TSeriesCurve& s : series) read.insert(read.end(), s.notices.begin(), s.notices.end());
  out.notices.insert(out.notices.begin(), read.begin(), read.end());
  for (const TNotice& n : out.notices) std::fprintf(stderr, "tsccurve: warning: %s\n", n.text.c_str());
  const int written = WriteAndReport(c.output, [&](const TTextSink& sink) {
    if (c.format == "json") sink(AnalysisJson(c.method->name, c.rateKnown, series, out));
    else if (c.format == "csv") sink(AnalysisCsv(c.method->name, out));
    else sink(ReportText(c, series, out));
  });
  const std::string pictureFailure = WriteAnalysisPicture(c.picture, out.plot, numbers);
  if (!pictureFailure.empty()) return Fail(pictureFailure);
  return written;
}

bool AsksForAnalysis(int argc, char** argv) { return HasOption(argc, argv, "--analyse"); }

// Exit codes: 0 success, 1 a curve that cannot be read or analysed or output that could not be
// written, 2 wrong usage.
int RunAnalysisCommand(int argc, char** argv, const TNumberFormat& numbers) {
  const TAnalysisLine c = ReadAnalysisLine(argc, argv);
  if (c.help) return WriteProgramText(AnalysisUsage());
  return RunAnalysis(c, numbers);
}

}  // namespace

TCommand AnalysisCommand() { return {AsksForAnalysis, AnalysisUsage, RunAnalysisCommand}; }

}  // namespace tsc
