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

#include "analysis/AnalysisPlots.h"
#include "analysis/Bucci.h"
#include "analysis/CurveTools.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/JointFit.h"
#include "analysis/MeasuredSeries.h"
#include "analysis/PartialHeating.h"
#include "analysis/ReleasedCharge.h"
#include "analysis/ThermalSampling.h"
#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "calc/CurveWriters.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredFile.h"

namespace tsc {
namespace {

using TJson = nlohmann::ordered_json;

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

struct TAnalysisLine {
  std::string methodName;
  const TMethod* method = nullptr;
  std::vector<TSeriesEntry> entries;
  std::optional<double> defaultRate;
  THeatingRateUnit defaultUnit = THeatingRateUnit::KelvinPerSecond;
  TColumnChoice columns;
  bool celsius = false;
  double fraction = kInitialRiseFraction;
  std::optional<double> windowLow, windowHigh, endT, peakNear, area, backgroundLevel;
  std::optional<std::string> backgroundCurve;
  bool plotEnergy = false;
  TJointFitOptions joint;  // joint-fit: its start and background
  std::set<std::string> given;  // the method's own options used
  bool rateKnown = true;  // every curve's β given or measured (it is 1 where the method does not use it)
  std::string format = "report";
  std::optional<std::string> output;
  bool help = false;
  TPictureRequest picture;
};

// "0.1", "0.1K/s" or "2K/min": a positive rate and its unit.
std::pair<double, THeatingRateUnit> Rate(std::string_view text) {
  THeatingRateUnit unit = THeatingRateUnit::KelvinPerSecond;
  std::string_view number = text;
  if (number.ends_with("K/min")) number.remove_suffix(5), unit = THeatingRateUnit::KelvinPerMinute;
  else if (number.ends_with("K/s")) number.remove_suffix(3);
  const double rate = OptionNumber("--rate", number);
  if (!(rate > 0)) throw TUsageError{"--rate must be above 0"};
  return {rate, unit};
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

// ---- What an analysis gives: figures, tables, plotted lines and notices -----------------------

struct TFigure {
  std::string key, name;
  double value = 0;
  std::optional<double> error;
  std::string unit;
};

struct TTable {
  std::string key, name;
  std::vector<std::string> columns;  // the keys of the rows' fields, in order
  TJson rows = TJson::array();
};

struct TAnalysisOutput {
  std::vector<TFigure> figures;
  std::vector<TTable> tables;
  std::string xQuantity, yQuantity;  // the plotted axes, with units
  TStraightLinePlot plot;  // its lines, also those written but not drawn
  TNotices notices;
  std::optional<std::string> csvRows;  // a method's own CSV (its header first) in place of the lines
};

TJson Optional(const std::optional<double>& x) { return x && std::isfinite(*x) ? TJson(*x) : TJson(nullptr); }

TCurveBackground Background(const TAnalysisLine& c) {
  TCurveBackground b;
  if (c.backgroundLevel) b.constant = *c.backgroundLevel;
  if (c.backgroundCurve) {
    TMeasuredReadOptions reading;
    reading.unit = c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin;
    reading.minPoints = 2;
    const TMeasuredCurve curve = ReadMeasuredFile(*c.backgroundCurve, reading);
    for (std::size_t i = 0; i < curve.T.size(); ++i) b.curve.push_back({curve.T[i], curve.I[i]});
  }
  return b;
}

void ArrheniusAxes(TAnalysisOutput& out, std::string yQuantity) {
  out.xQuantity = "1/(kT) (1/eV)";
  out.yQuantity = std::move(yQuantity);
}

TAnalysisOutput InitialRiseOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  TInitialRiseOptions o;
  o.fraction = c.fraction;
  o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  const TInitialRiseResult r = InitialRise(series[0].points, o);
  TAnalysisOutput out;
  out.figures = {{"energy", "E", r.E, r.EStandardError, "eV"},
                 {"ln_prefactor", "ln I0 (ln I at 1/(kT) = 0)", r.lnPrefactor, {}, ""},
                 {"peak_temperature", "Tm (refined)", r.peak.T, {}, "K"},
                 {"peak_current", "Im", r.peak.I, {}, "(unit of I)"},
                 {"top_fraction", "top of the range, of Im", r.topFraction, {}, ""},
                 {"bottom_fraction", "bottom of the range, of Im", r.bottomFraction, {}, ""},
                 {"model_bias", "bias of E on the exact first-order peak", r.modelBias, {}, ""},
                 {"points_used", "points used", static_cast<double>(r.used.size()), {}, ""}};
  ArrheniusAxes(out, "ln I (I in the file's unit)");
  out.plot = InitialRisePlot(r, c.backgroundLevel || c.backgroundCurve);
  out.notices = r.notices;
  return out;
}

TBucciOptions BucciOptionsOf(const TAnalysisLine& c, double beta) {
  TBucciOptions o;
  o.beta = beta;
  o.endT = c.endT, o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  return o;
}

TAnalysisOutput BucciOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  const TBucciResult r = BucciPlot(series[0].points, BucciOptionsOf(c, series[0].beta));
  TAnalysisOutput out;
  out.figures = {{"energy", "E", r.E, r.EStandardError, "eV"},
                 {"ln_tau0", "ln tau0", r.lnTau0, r.lnTau0StandardError, "ln s"},
                 {"tau0", "tau0", r.tau0, {}, "s"},
                 {"frequency_factor", "s = 1/tau0", r.s, {}, "1/s"},
                 {"covariance", "covariance of E and ln tau0", r.covariance, {}, "eV"},
                 {"rms_residual", "rms residual of ln tau", r.rmsResidual, {}, ""},
                 {"low_temperature", "range from", r.lowT, {}, "K"},
                 {"high_temperature", "range to", r.highT, {}, "K"},
                 {"end_temperature", "T* (end of the integrals)", r.endT, {}, "K"}};
  ArrheniusAxes(out, "ln(tau/s)");
  out.plot = BucciLinePlot(r);
  out.notices = r.notices;
  return out;
}

TAnalysisOutput HeatingRateOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  const THeatingRateResult r = HeatingRateMethod(series, c.peakNear);
  TAnalysisOutput out;
  TTable rows{"rows", "curves", {"label", "heating_rate", "grid_peak_temperature", "peak_temperature", "left_out"}};
  for (const THeatingRateRow& row : r.rows) {
    rows.rows.push_back({{"label", row.label}, {"heating_rate", row.beta}, {"grid_peak_temperature", row.gridTm},
                         {"peak_temperature", Optional(row.Tm)}, {"left_out", row.leftOut}});
  }
  out.tables.push_back(rows);
  ArrheniusAxes(out, "ln(Tm^2/beta) (Tm in K, beta in K/s)");
  out.xQuantity = "1/(kTm) (1/eV)";
  out.plot = HeatingRatePlot(r);
  if (r.fit) {
    const THeatingRateFit& f = *r.fit;
    out.figures = {{"energy", "E", f.E, f.EStandardError, "eV"},
                   {"ln_frequency_factor", "ln s", f.lnFrequency, f.lnFrequencyStandardError, "ln(1/s)"},
                   {"frequency_factor", "s", f.frequency, {}, "1/s"},
                   {"rms_residual", "rms residual of ln(Tm^2/beta)", f.rmsResidual, {}, ""},
                   {"rows_used", "curves in the line", static_cast<double>(f.count), {}, ""}};
  }
  out.notices = r.notices;
  return out;
}

void AddChargeFigures(TAnalysisOutput& out, const TChargeResult& r) {
  const TChargeFigures& w = r.whole;
  out.figures = {{"charge", "Q", w.charge, w.chargeStandardError, r.chargeUnit}};
  if (w.polarization) out.figures.push_back({"polarization", "P = Q/A", *w.polarization, w.polarizationStandardError, r.polarizationUnit});
  if (w.carriersPerArea)
    out.figures.push_back({"carriers_per_area", "N = Q/(qA)", *w.carriersPerArea, w.carriersPerAreaStandardError,
                           r.carriersPerAreaUnit});
}

// With --peaks N: the curve fitted with N first-order peaks (and the background --background
// names), each fitted peak's curve at the measured temperatures; raises EAnalysisError where the
// fit fails.
std::vector<std::vector<TCurvePoint>> FittedPeakCurves(const TAnalysisLine& c, const TSeriesCurve& curve) {
  if (!c.joint.peakCount) return {};
  std::vector<double> T, I;
  for (const TCurvePoint& p : curve.points) {
    T.push_back(p.T);
    I.push_back(p.I);
  }
  TFitOptions o;
  o.peakCount = c.joint.peakCount;
  o.background = c.joint.background == TJointBackground::Linear ? TBackground::Linear : TBackground::None;
  o.beta = curve.beta;
  o.betaUnit = TRateUnit::KelvinPerSecond;
  const TFitResult fit = FitGlowCurve(T, I, o);
  if (fit.status != TFitStatus::Fitted) throw EAnalysisError("the fit of the peaks failed: " + fit.failure);
  std::vector<std::vector<TCurvePoint>> peaks;
  for (const TGlowPeak& p : fit.model.peaks) {
    std::vector<TCurvePoint>& points = peaks.emplace_back();
    for (double t : T) points.push_back({t, PeakIntensity(fit.model.kinetics, p, t)});
  }
  return peaks;
}

TAnalysisOutput ChargeOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  TChargeOptions o;
  o.beta = series[0].beta;
  o.area = c.area;
  o.background = Background(c);
  const std::vector<std::vector<TCurvePoint>> peaks = FittedPeakCurves(c, series[0]);
  const TChargeResult r = ReleasedCharge(series[0].points, o, peaks);
  TAnalysisOutput out;
  AddChargeFigures(out, r);
  for (std::size_t k = 0; k < r.peaks.size(); ++k)
    out.figures.push_back({"charge_peak_" + std::to_string(k + 1), "Q of fitted peak " + std::to_string(k + 1),
                           r.peaks[k].charge, r.peaks[k].chargeStandardError, r.chargeUnit});
  out.figures.push_back({"heating_rate", "beta", series[0].beta, {}, "K/s"});
  out.notices = r.notices;
  return out;
}

TAnalysisOutput PartialHeatingOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  TInitialRiseOptions o;
  o.fraction = c.fraction;
  o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  const TPartialHeatingResult r = PartialHeating(series, o);
  TAnalysisOutput out;
  TTable rows{"rows", "curves", {"label", "stop_temperature", "peak_temperature", "energy", "energy_standard_error"}};
  for (const TPartialHeatingRow& row : r.rows) {
    rows.rows.push_back({{"label", row.label}, {"stop_temperature", row.stopT}, {"peak_temperature", Optional(row.Tm)},
                         {"energy", Optional(row.E)}, {"energy_standard_error", Optional(row.EStandardError)}});
    // A row left out has its notice among the result's already.
    if (row.Tm)
      for (const TNotice& n : row.notices) out.notices.push_back({n.code, row.label + ": " + n.text});
  }
  TTable segments{"segments", "parts",
                  {"kind", "stop_low", "stop_high", "tm_low", "tm_high", "tm_mean", "energy_low", "energy_high", "energy_mean"}};
  for (const TPartialHeatingSegment& s : r.segments) {
    segments.rows.push_back({{"kind", s.plateau ? "peak" : "distribution"}, {"stop_low", s.stopLow}, {"stop_high", s.stopHigh},
                             {"tm_low", s.TmLow}, {"tm_high", s.TmHigh}, {"tm_mean", s.TmMean}, {"energy_low", Optional(s.ELow)},
                             {"energy_high", Optional(s.EHigh)}, {"energy_mean", Optional(s.EMean)}});
  }
  out.tables = {rows, segments};
  out.xQuantity = "Tstop (K)";
  out.yQuantity = "Tm (K) for line tm, E (eV) for line energy";
  out.plot = PartialHeatingPlot(r, c.plotEnergy);
  out.notices.insert(out.notices.begin(), r.notices.begin(), r.notices.end());
  return out;
}

void AddCompensation(TAnalysisOutput& out, const TCompensationPoint& p) {
  out.figures = {{"compensation_temperature", "Tc", p.Tc, p.TcStandardError, "K"},
                 {"ln_compensation_tau", "ln tauc", p.lnTauC, p.lnTauCStandardError, "ln s"},
                 {"compensation_tau", "tauc", p.tauC, {}, "s"},
                 {"chi_square", "chi-square of the meeting", p.chiSquare, {}, ""},
                 {"degrees_of_freedom", "degrees of freedom", static_cast<double>(p.degreesOfFreedom), {}, ""}};
}

TAnalysisOutput ThermalSamplingOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  const TThermalSamplingResult r = ThermalSampling(series, BucciOptionsOf(c, 1));
  TAnalysisOutput out;
  if (r.compensation) AddCompensation(out, *r.compensation);
  ArrheniusAxes(out, "ln(tau/s)");
  out.plot = ThermalSamplingPlot(r);
  TTable lines{"lines", "Bucci lines",
               {"label", "energy", "energy_standard_error", "ln_tau0", "ln_tau0_standard_error", "low_temperature",
                "high_temperature", "left_out"}};
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const TSampledLine& l = r.lines[i];
    lines.rows.push_back({{"label", l.label}, {"energy", Optional(l.bucci ? std::optional(l.bucci->E) : std::nullopt)},
                          {"energy_standard_error", Optional(l.bucci ? std::optional(l.bucci->EStandardError) : std::nullopt)},
                          {"ln_tau0", Optional(l.bucci ? std::optional(l.bucci->lnTau0) : std::nullopt)},
                          {"ln_tau0_standard_error", Optional(l.bucci ? std::optional(l.bucci->lnTau0StandardError) : std::nullopt)},
                          {"low_temperature", Optional(l.bucci ? std::optional(l.bucci->lowT) : std::nullopt)},
                          {"high_temperature", Optional(l.bucci ? std::optional(l.bucci->highT) : std::nullopt)},
                          {"left_out", l.leftOut}});
  }
  out.tables.push_back(lines);
  out.notices = r.notices;
  return out;
}

// ---- joint-fit: the curves of a heating-rate series fitted together, one trap per peak ----------

void AddJointFigures(TAnalysisOutput& out, const TJointFitResult& r) {
  for (std::size_t p = 0; p < r.peaks.size(); ++p) {
    const TJointPeak& k = r.peaks[p];
    const std::string n = std::to_string(p + 1), of = " (peak " + n + ")";
    out.figures.push_back({"energy_" + n, "E" + of, k.E.value, k.E.error, "eV"});
    out.figures.push_back({"ln_frequency_factor_" + n, "ln s" + of, k.lnS.value, k.lnS.error, "ln(1/s)"});
    out.figures.push_back({"frequency_factor_" + n, "s" + of, k.s.value, k.s.error, "1/s"});
  }
  out.figures.push_back({"sum_of_squares", "sum of squared residuals", r.sumOfSquares, {}, "(unit of I)^2"});
  out.figures.push_back({"residual_variance", "residual variance (weighted; about 1 with each curve's noise)",
                         r.residualVariance, {}, ""});
  out.figures.push_back({"points", "points", static_cast<double>(r.points), {}, ""});
  out.figures.push_back({"parameters", "parameters", static_cast<double>(r.parameters), {}, ""});
}

// Per curve and peak Tm (from the shared trap at the curve's β, so without an error of its own) and
// Im; per curve its noise and background.
void AddJointTables(TAnalysisOutput& out, const TJointFitResult& r) {
  TTable peaks{"peaks", "peaks of each curve",
               {"label", "heating_rate", "peak", "peak_temperature", "peak_current", "peak_current_standard_error"}};
  TTable curves{"curves", "curves",
                {"label", "noise", "background_a", "background_a_standard_error", "background_b",
                 "background_b_standard_error"}};
  for (const TJointCurve& k : r.curves) {
    for (std::size_t p = 0; p < k.Tm.size() && p < k.Im.size(); ++p)
      peaks.rows.push_back({{"label", k.label}, {"heating_rate", k.beta}, {"peak", p + 1},
                            {"peak_temperature", Optional(k.Tm[p])}, {"peak_current", Optional(k.Im[p].value)},
                            {"peak_current_standard_error", Optional(k.Im[p].error)}});
    TJson row = {{"label", k.label}, {"noise", Optional(k.noise)}};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string key = i == 0 ? "background_a" : "background_b";
      row[key] = i < k.background.size() ? Optional(k.background[i].value) : TJson(nullptr);
      row[key + "_standard_error"] = i < k.background.size() ? Optional(k.background[i].error) : TJson(nullptr);
    }
    curves.rows.push_back(row);
  }
  out.tables = {peaks, curves};
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

// Each curve's points and its fit: the plotted lines, and the CSV's rows.
void AddJointCurves(TAnalysisOutput& out, const TJointFitResult& r, const std::vector<TSeriesCurve>& series) {
  out.xQuantity = "T (K)";
  out.yQuantity = "I (the files' unit)";
  out.plot = {"同時フィット: 各曲線と当てはめ", "T (K)", "I", {}};
  std::string csv = "curve,T,measured,fit,residual\n";
  for (std::size_t i = 0; i < r.curves.size() && i < series.size(); ++i) {
    const TJointCurve& k = r.curves[i];
    const std::vector<TCurvePoint>& points = series[i].points;
    const std::string n = "_" + std::to_string(i + 1);
    TPlotSeries measured{k.label + " (β = " + Readable(k.beta) + " K/s)", {}, {}, TPlotSeries::TKind::Points, i,
                         "measured" + n};
    TPlotSeries fit{k.label + " 当てはめ", {}, k.fitted, TPlotSeries::TKind::Line, i, "fit" + n};
    TPlotSeries residual{"", {}, k.residual, TPlotSeries::TKind::Points, i, "residual" + n};  // not drawn
    for (std::size_t j = 0; j < points.size() && j < k.fitted.size() && j < k.residual.size(); ++j) {
      measured.x.push_back(points[j].T), measured.y.push_back(points[j].I);
      csv += CsvField(k.label) + "," + ExactNumberText(points[j].T) + "," + ExactNumberText(points[j].I) + "," +
             ExactNumberText(k.fitted[j]) + "," + ExactNumberText(k.residual[j]) + "\n";
    }
    fit.x = residual.x = measured.x;
    out.plot.series.insert(out.plot.series.end(), {measured, fit, residual});
  }
  out.csvRows = csv;
}

TAnalysisOutput JointFitOutput(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  const TJointFitResult r = JointFit(series, c.joint);
  if (!r.fitted) {
    std::string why;
    for (const TNotice& n : r.notices) why += (why.empty() ? "" : " ") + n.text;
    throw EAnalysisError(why.empty() ? "no joint fit" : why);
  }
  TAnalysisOutput out;
  AddJointFigures(out, r);
  AddJointTables(out, r);
  AddJointCurves(out, r, series);
  out.notices = r.notices;
  return out;
}

TAnalysisOutput Analyse(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series) {
  const std::string_view m = c.method->name;
  if (m == "initial-rise") return InitialRiseOutput(c, series);
  if (m == "bucci") return BucciOutput(c, series);
  if (m == "heating-rate") return HeatingRateOutput(c, series);
  if (m == "charge") return ChargeOutput(c, series);
  if (m == "partial-heating") return PartialHeatingOutput(c, series);
  if (m == "joint-fit") return JointFitOutput(c, series);
  return ThermalSamplingOutput(c, series);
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

TJson JsonOf(const TAnalysisLine& c, const std::vector<TSeriesCurve>& series, const TAnalysisOutput& out) {
  TJson j;
  j["method"] = c.method->name;
  j["curves"] = TJson::array();
  for (const TSeriesCurve& s : series)
    j["curves"].push_back({{"label", s.label}, {"heating_rate", c.rateKnown ? TJson(s.beta) : TJson(nullptr)},
                           {"stop_temperature", Optional(s.stopT)},
                           {"points", s.points.size()}});
  j["result"] = TJson::object();
  for (const TFigure& f : out.figures) {
    j["result"][f.key] = std::isfinite(f.value) ? TJson(f.value) : TJson(nullptr);
    if (f.error) j["result"][f.key + "_standard_error"] = Optional(f.error);
  }
  j["tables"] = TJson::object();
  for (const TTable& table : out.tables) j["tables"][table.key] = table.rows;
  j["x_quantity"] = out.xQuantity;
  j["y_quantity"] = out.yQuantity;
  j["lines"] = TJson::array();
  for (const TPlotSeries& l : out.plot.series) {
    TJson x = TJson::array(), y = TJson::array();
    for (double v : l.x) x.push_back(Optional(v));
    for (double v : l.y) y.push_back(Optional(v));
    j["lines"].push_back({{"name", l.key}, {"x", x}, {"y", y}});
  }
  j["notices"] = TJson::array();
  for (const TNotice& n : out.notices) j["notices"].push_back({{"code", n.code}, {"text", n.text}});
  return j;
}

// A text for a "# " line: line breaks would end the comment.
std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = '?';
  return text;
}

std::string CsvText(const TAnalysisLine& c, const TAnalysisOutput& out) {
  std::string t = "# analysis " + std::string(c.method->name) + "\n";
  for (const TNotice& n : out.notices) t += "# notice " + n.code + ": " + OneLine(n.text) + "\n";
  if (out.csvRows) return t + *out.csvRows;
  if (c.method->name == "charge") {
    t += "quantity,value,standard_error,unit\n";
    for (const TFigure& f : out.figures)
      t += f.key + "," + ExactNumberText(f.value) + "," + (f.error ? ExactNumberText(*f.error) : "") + "," + f.unit + "\n";
    return t;
  }
  t += "# x " + out.xQuantity + "\n# y " + out.yQuantity + "\nline,x,y\n";
  for (const TPlotSeries& l : out.plot.series)
    for (std::size_t i = 0; i < l.x.size() && i < l.y.size(); ++i)
      t += l.key + "," + ExactNumberText(l.x[i]) + "," + ExactNumberText(l.y[i]) + "\n";
  return t;
}

int RunAnalysis(const TAnalysisLine& c, const TNumberFormat& numbers) {
  std::vector<TSeriesCurve> series;
  TAnalysisOutput out;
  try {
    series = ReadMeasuredSeries(c.entries, c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin);
    out = Analyse(c, series);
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
    if (c.format == "json") sink(JsonOf(c, series, out).dump(2, ' ', false, TJson::error_handler_t::replace) + "\n");
    else if (c.format == "csv") sink(CsvText(c, out));
    else sink(ReportText(c, series, out));
  });
  const std::string pictureFailure = WriteAnalysisPicture(c.picture, out.plot, numbers);
  if (!pictureFailure.empty()) return Fail(pictureFailure);
  return written;
}

bool AsksForAnalysis(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--analyse" || arg.starts_with("--analyse=")) return true;
  }
  return false;
}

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
