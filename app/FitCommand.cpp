// tsccurve's fit of a measured curve (--fit) and its simulation of the same models (--simulate):
// a command of its own within tsccurve, with its own options.
#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "calc/CurveWriters.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"
#include "fit/MeasuredFile.h"
#include "fit/ParameterFile.h"
#include "resultfile/ResultFile.h"

namespace tsc {
namespace {

// The fit's help is built from these pieces in a fixed order: synopsis, the picture's synopsis,
// options, the picture's options, tail, the picture's example. This raw string starts with a
// newline and does not end with one, so kFitImageSynopsis continues its last line.
constexpr const char* kFitSynopsis = R"(
Fitting a measured curve:
  tsccurve --fit FILE [--peaks N | --peak-at T1,T2,...] [--kinetics KIND]
           [--background KIND] [--Beta RATE] [--celsius] [--columns LIST]
           [--weights KIND] [--errors KIND] [-f FORMAT]
           [--fix P:NAME=V] [--start P:NAME=V] [--bound [P:]NAME=LO:HI]
           [--parameters FILE] [-o FILE])";
// Begins with a blank and no newline so that it extends the synopsis's last line, "[-o FILE]", on
// the same line.
constexpr const char* kFitImageSynopsis = " [--image FILE [--size WxH]]";
// The leading newline ends the synopsis line, whether or not the picture's synopsis was appended
// to it. The trailing newline lets the picture's options or the tail follow directly.
constexpr const char* kFitOptions = R"(
  --fit FILE         the measured curve: two columns T (K) and I, separated by
                     blanks, tabs, commas or semicolons (where semicolons or
                     tabs separate, a comma is a decimal comma); "#" lines and
                     one header line are skipped; "-" reads standard input. The
                     result files of this program and the csv of tsccurve read
                     as they are. A file of more columns needs --columns.
  --columns LIST     the columns to read, by header name or number from 1: T
                     and I in that order ("T,I", "2,3"), and a time column in
                     seconds ("t=1,T,I") that gives the measured heating rate,
                     and a column of standard deviations of I ("T,I,sigma=dI")
                     that weights the points (--weights sigma)
  --peaks N          fit N peaks (1 to 20); without it and --peak-at the peaks
                     are found in the smoothed second derivative
  --peak-at T1,...   fit one peak near each temperature (K), each within the
                     measured range
  --fix P:NAME=V     holds parameter NAME (Im, E, Tm, and b, R or w as the
                     kinetics has it) of peak P at V;
                     peaks are numbered from 1 in the order of Tm and need
                     --peaks, --peak-at or --parameters
  --start P:NAME=V   starts NAME of peak P at V
                     --fix, --start and --bound take the background's A and B
                     (linear) or A and C (exponential) as bg:NAME: --fix
                     bg:A=0, --bound bg:C=20:80
  --bound P:NAME=LO:HI  keeps NAME of peak P within LO..HI (either side may be
                     left empty: 1:E=:1.5); without P only E, for every peak:
                     E is bounded to 0.05:5 eV unless widened
                     (--bound E=0.01:10)
  --parameters FILE  constraints per peak from a JSON list, one entry per peak:
                     [{"E": {"value": 0.8, "fixed": true},
                       "Tm": {"min": 380, "max": 400}}, {}]
                     ("value" alone is a start); sets the number of peaks when
                     --peaks and --peak-at are not given; --fix, --start and
                     --bound go over it. Parameters fixed or ended at a bound
                     are marked in every format and have no error.
  --kinetics KIND    first (first order, exact; the default), first-approx
                     (Kitis et al. 1998), general (general order b, 1 < b <= 2,
                     Kitis et al. 1998; the report says how far it is from the
                     exact curve), general-exact (general order solved
                     exactly, 1 <= b <= 3), otor (one trap, one recombination
                     centre, retrapping ratio R, the trap full at the start),
                     gaussian (a Gaussian density of E around E, width w),
                     exponential (an exponential density of E above E, width
                     w); the distributions' Im and Tm are those of the
                     first-order peak of E holding the same charge
  --background KIND  none (the default), linear (A + B T), exponential
                     (A + B exp(T/C))
  --Beta RATE[UNIT]  the heating rate, in K/min (as the window enters it) or
                     K/s as UNIT says: 2, 2K/min, 0.5K/s (default 2 K/min); for
                     s, which is per second whatever the unit, and n0 = area /
                     beta with beta in K/s
  --celsius          the file's temperatures are in degrees Celsius
  --weights KIND     unit (the default; the errors are scaled by the residual
                     variance), poisson (counts: each point's variance is
                     max(I, 1)) or sigma (the sigma column's standard
                     deviations; implied by a sigma column); with poisson and
                     sigma the errors are not scaled and the reduced chi-square
                     shows whether model and noise agree (about 1)
  --errors KIND      auto (the default: sandwich where no standard deviations
                     are known and the residuals' size follows the curve, as
                     with counts fitted with unit weights; classic otherwise),
                     classic ((J'WJ)^-1, scaled as --weights says) or sandwich
                     (heteroscedasticity-consistent, HC1); the report says which
  --starts N         starts of the multi-start search (1 to 1000), every one
                     run; without it at most 12, stopping once three agree
                     on the best fit
  -f FORMAT          report (the default: per peak Tm, Im, E, b, s, area, n0,
                     each with its standard error and its marks, the FOM, the
                     reduced chi-square, iterations and warnings), json (the
                     same, warnings and marks with their codes), csv (T,
                     measured, fit, each peak, background, residual for every
                     measured point)
  -o FILE            writes FILE, put in place only when it is complete, in
                     place of standard output ("-" is standard output)
)";
// No leading newline: it follows kFitOptions, which already ends with one.
constexpr const char* kFitImageOptions = R"(  --image FILE       also draws the fit with the window's chart into FILE, PNG
                     or SVG by its suffix: the measured points (測定値), the
                     fitted sum (フィット), each peak (ピーク1 (Tm = ... K),
                     ...) and the background (バックグラウンド) on a flat
                     plot, the residual in a panel under it; drawn off
                     screen, no display needed; a failed fit draws nothing
  --size WxH         the picture's size in pixels, each side 1 to 4000
                     (default 800x600)
)";
// Follows either the picture's options or kFitOptions directly; both end with a newline.
constexpr const char* kFitTail = R"(The starting values come from the curve alone; the best of several perturbed
starts wins, the same for any number of cores. E is for CODATA 2018's
Boltzmann constant (8.617333262e-5 eV/K), as papers use it; the window's own
computation keeps its k, and a peak sent there is converted to give the same
curve. Every number is written at full
precision. A fit that fails says why on standard error, writes nothing and exits
with 1; a file that cannot be read or holds a bad line (named by its number)
exits with 2.

Simulating the same models:
  tsccurve --simulate --peak Im,E,Tm[,b|R|w] [--peak ...] --range FROM:TO:STEP
           [--kinetics KIND] [--background KIND --background-at A,B[,C]]
           [-o FILE]
  writes the curve as csv (T (K),I) at full precision, ready for --fit.

  tsccurve --simulate --peak 1,0.9,350 --peak 0.5,1.2,400 \
           --range 300:460:0.5 -o m.csv
  tsccurve --fit m.csv
)";
// Appended after the tail only when pictures are drawn, so the example never names an --image the
// help does not describe.
constexpr const char* kFitImageExample = R"(  tsccurve --fit m.csv --image fit.png --size 800x400
)";

// The fit's and the simulation's part of the help; the picture's options where they are drawn.
std::string FitUsage(const TNumberFormat& = {}) {
  // One flag governs all three picture pieces, so the synopsis, the options and the example agree
  // with one another.
  const bool pictures = DrawsPictures();
  std::string text = kFitSynopsis;
  if (pictures) text += kFitImageSynopsis;
  text += kFitOptions;
  if (pictures) text += kFitImageOptions;
  text += kFitTail;
  if (pictures) text += kFitImageExample;
  return text;
}

// Everything the command line sets, for both modes. Fit reads fitFile, options, columns, weights
// and picture; Simulate reads peaks, backgroundAt and range. ReadFitCommandLine rejects options
// that belong to the other mode.
struct TCommandLine {
  // Set by --fit; its presence selects the fit. Simulate is chosen only when the flag below is
  // set.
  std::optional<std::string> fitFile;
  bool simulate = false;
  TFitOptions options;
  bool celsius = false;
  TColumnChoice columns;
  // Left empty when not given, so FitWeights can tell an explicit unit from the default and choose
  // sigma for a sigma column.
  std::optional<TWeights> weights;  // --weights; a sigma column implies sigma
  // "report" is also the value that --simulate accepts as "not given", since it writes csv either
  // way.
  std::string format = "report";
  std::optional<std::string> output;
  // Each entry is Im, E, Tm and a fourth shape number, which is 2.0 when --peak gives only three.
  std::vector<TGlowPeak> peaks;  // --peak
  // Its length must equal BackgroundParameterCount of the chosen background; that is checked only
  // for --simulate.
  std::vector<double> backgroundAt;
  // FROM:TO:STEP as read; ReadFitCommandLine requires exactly three numbers.
  std::optional<std::vector<double>> range;
  bool help = false;
  TPictureRequest picture;
  std::optional<std::string> parameterFile;
};

// Splits text at each separator and converts every piece with OptionNumber, so empty pieces from
// doubled or trailing separators reach OptionNumber too. Example: "1,0.9,350" with ',' gives {1,
// 0.9, 350}; text without a separator gives one value.
std::vector<double> OptionNumbers(std::string_view option, std::string_view text, char separator) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // On the last piece end is npos, which as a length takes the rest of the text.
    values.push_back(OptionNumber(option, text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return values;
}

// Parses the whole text as an unsigned number within lo..hi. Example: "3x" fails because
// from_chars stops before 'x', and "0" fails for lo 1. Every failure raises the same usage
// message.
std::size_t Count(std::string_view option, std::string_view text, std::size_t lo, std::size_t hi) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
    throw TUsageError{std::string(option) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return value;
}

// A parameter named on the command line: "[P:]NAME=VALUE" split; peak 0 when P is left out.
struct TNamedParameter {
  // 0 means no "P:" prefix was given; real peak numbers start at 1.
  std::size_t peak = 0;
  // Set for a "bg:" prefix; peak then stays 0 and name is A, B or C.
  bool background = false;  // "bg:A=..."
  std::string name, value;
};

// Splits at the first '=', so the value keeps any later '=' or ':', as --bound's LO:HI needs.
// Example: "2:E=0.9" gives peak 2, name "E", value "0.9". "bg:C=20:80" gives background C with
// value "20:80".
TNamedParameter SplitNamedParameter(std::string_view option, std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) throw TUsageError{std::string(option) + " needs PEAK:NAME=VALUE, not '" + std::string(text) + "'"};
  TNamedParameter out;
  std::string_view name = text.substr(0, equals);
  // Searched only in the part before '=', so a colon inside LO:HI is never taken for a peak
  // separator.
  const std::size_t colon = name.find(':');
  // The "bg:" prefix is tested before any peak number, so "bg" is never parsed as a number.
  if (name.starts_with("bg:")) {
    out.background = true;
    name.remove_prefix(3);
    if (name != "A" && name != "B" && name != "C")
      throw TUsageError{std::string(option) + ": unknown background parameter '" + std::string(name) + "' (A, B or C)"};
    out.name = std::string(name);
    out.value = std::string(text.substr(equals + 1));
    return out;
  }
  if (colon != std::string_view::npos) {
    const std::string_view peak = name.substr(0, colon);
    const auto [end, ec] = std::from_chars(peak.data(), peak.data() + peak.size(), out.peak);
    // The peak number must be all digits and lie in 1..kMaxFitPeaks, matching the limit of
    // --peaks.
    if (ec != std::errc() || end != peak.data() + peak.size() || out.peak < 1 || out.peak > kMaxFitPeaks)
      throw TUsageError{std::string(option) + ": the peak number '" + std::string(peak) + "' is not 1 to " +
                        std::to_string(kMaxFitPeaks)};
    name = name.substr(colon + 1);
  }
  // Looking the name up in empty constraints only checks that it names a peak parameter; a null
  // result means the name is unknown.
  if (!PeakConstraint(TPeakConstraints{}, name))
    throw TUsageError{std::string(option) + ": unknown parameter '" + std::string(name) + "' (Im, E, Tm, b, R or w)"};
  out.name = std::string(name);
  out.value = std::string(text.substr(equals + 1));
  return out;
}

// The LO and HI texts of --bound's LO:HI, either side empty.
std::pair<std::string, std::string> BoundTexts(const std::string& value) {
  // Splits at the first colon: "0.5:" gives LO "0.5" and an empty HI, ":1.5" gives an empty LO.
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) throw TUsageError{"--bound needs NAME=LO:HI (one side may be empty)"};
  std::pair<std::string, std::string> texts{value.substr(0, colon), value.substr(colon + 1)};
  if (texts.first.empty() && texts.second.empty()) throw TUsageError{"--bound needs at least one of LO and HI"};
  return texts;
}

// --Beta RATE[UNIT]: a number, then K/min (also without a unit) or K/s, blanks between allowed.
void ReadRate(TFitOptions& o, std::string_view text) {
  // OptionRate yields the number and its unit; K/min is the unit when the text names none.
  std::tie(o.beta, o.betaUnit) = OptionRate("--Beta", text, TRateUnit::KelvinPerMinute);
}

// The constraint that a named parameter of a peak (from 1) addresses, its peak list grown to hold it.
TParameterConstraint& ConstraintOf(std::vector<TPeakConstraints>& peaks, const TNamedParameter& p) {
  // Grows the list so that peak p has an entry; peaks in between get default constraints. Example:
  // peak 3 on an empty list makes three entries and returns index 2. Callers reject peak 0 before
  // calling, since p.peak - 1 would wrap around.
  if (peaks.size() < p.peak) peaks.resize(p.peak);
  TPeakConstraints& c = peaks[p.peak - 1];
  // The name was already checked in SplitNamedParameter, so the lookup cannot return null here.
  return *PeakConstraint(c, p.name);
}

// --fix and --start (fixed or start value, a peak needed) and --bound (LO:HI, either side empty).
// The --columns list.
TColumnChoice ReadColumns(std::string_view text) {
  TColumnChoice choice;
  try {
    // Parse errors become usage errors, so a bad --columns is reported like any other wrong
    // option.
    choice = ParseColumnChoice(text);
  } catch (const EMeasuredCurveError& e) {
    throw TUsageError{std::string("--columns: ") + e.what()};
  }
  return choice;
}

// Routes one --fix, --start or --bound: a background parameter, a parameter of a numbered peak,
// or, for --bound without a peak, the global range of E.
void ReadConstraint(TFitOptions& o, std::string_view option, std::string_view text) {
  const TNamedParameter p = SplitNamedParameter(option, text);
  if (p.background) {
    TBackgroundConstraints& b = o.backgroundConstraints;
    // The name is A, B or C, as checked in SplitNamedParameter; anything not A or B is C.
    TParameterConstraint& c = p.name == "A" ? b.A : p.name == "B" ? b.B : b.C;
    // --fix and --start set a single number; only --bound goes on to read LO:HI.
    if (option != "--bound") {
      (option == "--fix" ? c.fixed : c.start) = OptionNumber(option, p.value);
      return;
    }
    const auto [lo, hi] = BoundTexts(p.value);
    // Only the sides given are written, so a later --bound can set the other side and keep the
    // first.
    if (!lo.empty()) c.min = OptionNumber(option, lo);
    if (!hi.empty()) c.max = OptionNumber(option, hi);
    return;
  }
  if (option != "--bound") {
    // --fix and --start address one peak only; there is no form that applies to every peak.
    if (p.peak == 0) throw TUsageError{std::string(option) + " needs a peak number: PEAK:NAME=VALUE"};
    TParameterConstraint& c = ConstraintOf(o.peakConstraints, p);
    (option == "--fix" ? c.fixed : c.start) = OptionNumber(option, p.value);
    return;
  }
  const auto [lo, hi] = BoundTexts(p.value);
  // Without a peak number, only E is bounded, and the bound applies to every peak.
  if (p.peak == 0) {
    if (p.name != "E") throw TUsageError{"--bound without a peak number bounds E only"};
    if (!lo.empty()) o.minE = OptionNumber(option, lo);
    if (!hi.empty()) o.maxE = OptionNumber(option, hi);
    // Checked after merging with the values already held. With the help's default LO of 0.05,
    // "--bound E=:0.01" fails because LO would not be below HI.
    if (!(o.minE > 0 && o.minE < o.maxE)) throw TUsageError{"--bound E needs 0 < LO < HI"};
    return;
  }
  // A per-peak bound is stored without an ordering check here; ConstraintsProblem sees it later in
  // Fit.
  TParameterConstraint& c = ConstraintOf(o.peakConstraints, p);
  if (!lo.empty()) c.min = OptionNumber(option, lo);
  if (!hi.empty()) c.max = OptionNumber(option, hi);
}

// The fields set in over, put over those of under.
void Overlay(TParameterConstraint& under, const TParameterConstraint& over) {
  // Copies each of the four fields that over sets and leaves unset ones as under has them. This is
  // how command-line constraints override a parameter file field by field.
  for (auto field : {&TParameterConstraint::start, &TParameterConstraint::fixed, &TParameterConstraint::min,
                     &TParameterConstraint::max})
    if (over.*field) under.*field = over.*field;
}

// The options, read into `c`.
std::vector<TOption> Options(TCommandLine& c) {
  // The handlers keep references to c and o, so the returned list must be used while c is still
  // alive, as ReadFitCommandLine does.
  TFitOptions& o = c.options;
  std::vector<TOption> options = {
      {"--fit", "", true, [&c](std::string_view v) { c.fitFile = std::string(v); }},
      {"--simulate", "", false, [&c](std::string_view) { c.simulate = true; }},
      {"--peaks", "", true, [&o](std::string_view v) { o.peakCount = Count("--peaks", v, 1, kMaxFitPeaks); }},
      {"--peak-at", "", true,
       [&o](std::string_view v) {
         // A later --peak-at replaces an earlier one instead of adding to it.
         o.peakAt = OptionNumbers("--peak-at", v, ',');
         if (o.peakAt.size() > kMaxFitPeaks)
           throw TUsageError{"--peak-at takes at most " + std::to_string(kMaxFitPeaks) + " temperatures"};
       }},
      {"--kinetics", "", true,
       [&o](std::string_view v) {
         const auto k = KineticsOfName(v);
         if (!k)
           throw TUsageError{"unknown kinetics '" + std::string(v) +
                             "' (first, first-approx, general, general-exact, otor, gaussian or exponential)"};
         o.kinetics = *k;
       }},
      {"--background", "", true,
       [&o](std::string_view v) {
         const auto b = BackgroundOfName(v);
         if (!b) throw TUsageError{"unknown background '" + std::string(v) + "' (none, linear or exponential)"};
         o.background = *b;
       }},
      {"--Beta", "", true, [&o](std::string_view v) { ReadRate(o, v); }},
      {"--celsius", "", false, [&c](std::string_view) { c.celsius = true; }},
      {"--columns", "", true, [&c](std::string_view v) { c.columns = ReadColumns(v); }},
      {"--fix", "", true, [&o](std::string_view v) { ReadConstraint(o, "--fix", v); }},
      {"--start", "", true, [&o](std::string_view v) { ReadConstraint(o, "--start", v); }},
      {"--bound", "", true, [&o](std::string_view v) { ReadConstraint(o, "--bound", v); }},
      {"--parameters", "", true, [&c](std::string_view v) { c.parameterFile = std::string(v); }},
      {"--starts", "", true,
       [&o](std::string_view v) {
         // Setting everyStart runs all N starts and turns off the early stop after three agreeing
         // starts.
         o.starts = Count("--starts", v, 1, 1000);
         o.everyStart = true;
       }},
      {"--weights", "", true,
       [&c](std::string_view v) {
         c.weights = WeightsOfName(v);
         if (!c.weights) throw TUsageError{"unknown weights '" + std::string(v) + "' (unit, poisson or sigma)"};
       }},
      {"--errors", "", true,
       [&o](std::string_view v) {
         const auto e = ErrorEstimateOfName(v);
         if (!e) throw TUsageError{"unknown errors '" + std::string(v) + "' (auto, classic or sandwich)"};
         o.errors = *e;
       }},
      FormatOption([&c](std::string_view v) { c.format = std::string(v); }),
      OutputOption(c.output),
      {"--peak", "", true,
       [&c](std::string_view text) {
         // Splits at commas; the fourth number, when present, is stored as b.
         const std::vector<double> v = OptionNumbers("--peak", text, ',');
         if (v.size() < 3 || v.size() > 4) throw TUsageError{"--peak needs Im,E,Tm or Im,E,Tm,b (or R or w)"};
         // A missing fourth number becomes 2.0.
         c.peaks.push_back({v[0], v[1], v[2], v.size() == 4 ? v[3] : 2.0});
       }},
      {"--background-at", "", true, [&c](std::string_view v) { c.backgroundAt = OptionNumbers("--background-at", v, ','); }},
      {"--range", "", true, [&c](std::string_view v) { c.range = OptionNumbers("--range", v, ':'); }},
      HelpOption(c.help, false),
  };
  // The picture's options are appended after the fit's own options.
  for (TOption& option : PictureOptions(c.picture)) options.push_back(std::move(option));
  return options;
}

// The fit's weights: as --weights says, sigma where a sigma column is chosen; a sigma column with
// other weights, or sigma weights without one, would read a column and ignore it, or weight by
// nothing.
TWeights FitWeights(const TCommandLine& c) {
  // A sigma column is chosen when --columns names one ("sigma=NAME").
  const bool column = !c.columns.sigma.empty();
  // Without --weights: Sigma when there is a sigma column, Unit otherwise.
  const TWeights weights = c.weights.value_or(column ? TWeights::Sigma : TWeights::Unit);
  if (column && weights != TWeights::Sigma)
    throw TUsageError{"--weights " + std::string(WeightsName(weights)) + " does not go with a sigma column"};
  if (!column && weights == TWeights::Sigma)
    throw TUsageError{"--weights sigma needs a sigma column (--columns T,I,sigma=NAME)"};
  return weights;
}

// The command line; what does not go together raises TUsageError.
TCommandLine ReadFitCommandLine(int argc, char** argv) {
  TCommandLine c;
  // All options are read before any check, so the checks below see the whole command line
  // regardless of option order.
  ReadOptions(argc, argv, Options(c), " for --fit or --simulate");
  // Help returns before the consistency checks, so --help prints even on a conflicting command
  // line.
  if (c.help) return c;
  if (c.fitFile && c.simulate) throw TUsageError{"--fit and --simulate do not go together"};
  if (c.options.peakCount && !c.options.peakAt.empty()) throw TUsageError{"--peaks and --peak-at do not go together"};
  // --size only has meaning with --image, and --image only with --fit.
  if (c.picture.size && !c.picture.fileName) throw TUsageError{"--size belongs to --image"};
  if (c.picture.fileName && !c.fitFile) throw TUsageError{"--image draws a fit: it goes with --fit"};
  if (c.fitFile) {
    if (c.format != "report" && c.format != "json" && c.format != "csv")
      throw TUsageError{"unknown format '" + c.format + "' for --fit (report, json or csv)"};
    if (!c.peaks.empty() || c.range || !c.backgroundAt.empty())
      throw TUsageError{"--peak, --range and --background-at belong to --simulate"};
    // Per-peak constraints need a known number of peaks. Background constraints are not part of
    // this check.
    if (!c.options.peakConstraints.empty() && !c.options.peakCount && c.options.peakAt.empty() && !c.parameterFile)
      throw TUsageError{"--fix, --start and --bound of a peak need --peaks, --peak-at or --parameters"};
    // Weights are resolved only for a fit; the simulation has no measured points to weight.
    c.options.weights = FitWeights(c);
    return c;
  }
  // For --simulate, --errors must still be at its default, Automatic.
  if (c.weights || c.options.errors != TErrorEstimate::Automatic)
    throw TUsageError{"--weights and --errors belong to --fit"};
  // Any --bound E moves minE or maxE away from its default and is rejected here, like the other
  // fit constraints.
  if (!c.options.peakConstraints.empty() || c.options.backgroundConstraints.any() || c.parameterFile ||
      c.options.minE != kDefaultMinE ||
      c.options.maxE != kDefaultMaxE)
    throw TUsageError{"--fix, --start, --bound and --parameters belong to --fit"};
  // "report" passes because it is the default format; the simulation writes csv either way.
  if (c.format != "report" && c.format != "csv") throw TUsageError{"--simulate writes csv only"};
  if (c.peaks.empty()) throw TUsageError{"--simulate needs at least one --peak Im,E,Tm[,b]"};
  if (!c.range || c.range->size() != 3) throw TUsageError{"--simulate needs --range FROM:TO:STEP"};
  const double from = (*c.range)[0], to = (*c.range)[1], step = (*c.range)[2];
  // A limit of 10,000,000 steps caps the output at 10,000,001 points. Example: 300:460:0.5 gives
  // 320 steps, that is 321 points.
  if (!(from > 0 && to >= from && step > 0) || (to - from) / step > 10'000'000)
    throw TUsageError{"--range needs 0 < FROM <= TO and a STEP above 0 giving at most 10000001 points"};
  if (c.backgroundAt.size() != BackgroundParameterCount(c.options.background))
    throw TUsageError{"--background " + std::string(BackgroundName(c.options.background)) + " needs --background-at with " +
                 std::to_string(BackgroundParameterCount(c.options.background)) + " values"};
  // Every --peak is checked against the chosen kinetics before anything is written.
  for (const TGlowPeak& p : c.peaks) {
    if (!(p.Im > 0 && p.E > 0 && p.Tm > 0)) throw TUsageError{"--peak needs Im, E and Tm above 0"};
    // General order takes b only in the open-closed range 1 < b <= 2.
    if (c.options.kinetics == TKinetics::GeneralOrder && !(p.b > 1 && p.b <= 2))
      throw TUsageError{"--peak needs an order b with 1 < b <= 2"};
    // A NaN intensity at the peak's own Tm shows that its shape number lies outside what the
    // kinetics accepts. The message names that number by the kinetics' fourth parameter name.
    if (std::isnan(PeakIntensity(c.options.kinetics, p, p.Tm)))
      throw TUsageError{"--peak: its " + std::string(KineticsInfo(c.options.kinetics).parameterNames[3]) +
                        " lies outside what " + std::string(KineticsName(c.options.kinetics)) + " kinetics takes"};
  }
  // The negated comparison also rejects a NaN C, not only 0.
  if (c.options.background == TBackground::Exponential && !(c.backgroundAt[2] != 0))
    throw TUsageError{"--background-at needs C other than 0"};
  return c;
}

// Writes the model curve as csv through WriteAndReport; the result is that call's exit code.
int Simulate(const TCommandLine& c) {
  TGlowModel model;
  model.kinetics = c.options.kinetics;
  model.background = c.options.background;
  model.peaks = c.peaks;
  // Copies only as many background values as --background-at gave; their count was checked against
  // the background kind.
  for (std::size_t i = 0; i < c.backgroundAt.size(); ++i) model.backgroundParameters[i] = c.backgroundAt[i];
  const double from = (*c.range)[0], to = (*c.range)[1], step = (*c.range)[2];
  // The 1e-9 keeps a quotient that division leaves just below a whole number from losing the last
  // point TO. Example: 300:460:0.5 gives 320 + 1 = 321 points.
  const std::size_t count = static_cast<std::size_t>(std::floor((to - from) / step + 1e-9)) + 1;
  return WriteAndReport(c.output, [&](const TTextSink& sink) {
    std::string head = "# simulated: kinetics " + std::string(KineticsName(model.kinetics)) + ", background " +
                       std::string(BackgroundName(model.background)) + "\n";
    for (const TGlowPeak& p : model.peaks) {
      head += "# peak Im " + ExactNumberText(p.Im) + ", E " + ExactNumberText(p.E) + " eV, Tm " + ExactNumberText(p.Tm) +
              " K";
      // Kinetics without a shape parameter have an empty fourth name, and the header then omits
      // the shape.
      const std::string_view shape = KineticsInfo(model.kinetics).parameterNames[3];
      if (!shape.empty()) head += ", " + std::string(shape) + " " + ExactNumberText(p.b);
      head += "\n";
    }
    // The "#" header lines come first, then the column header "T (K),I".
    sink(head + "T (K),I\n");
    for (std::size_t i = 0; i < count; ++i) {
      // Each T is computed from its index rather than summed step by step, so rounding does not
      // build up over millions of points.
      const double T = from + step * static_cast<double>(i);
      sink(ExactNumberText(T) + "," + ExactNumberText(ModelIntensity(model, T)) + "\n");
    }
  });
}

// The whole of a file into text; false when it cannot be read (missing, a folder, unreadable).
bool ReadWholeFile(const std::string& path, std::string& text) {
  // Opened in binary mode so the text reaches ReadParameterText byte for byte.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  // bad() catches a read that failed partway; fail() on the stream catches nothing being copied.
  if (in.bad() || s.fail()) return false;
  text = s.str();
  return true;
}

// The options with the parameter file's constraints under the command line's, or the file's
// problem in why.
std::optional<TFitOptions> WithParameterFile(const TCommandLine& c, std::string& why) {
  // A copy: the command line's options stay untouched.
  TFitOptions options = c.options;
  // Without --parameters, the command line's options are used as they are.
  if (!c.parameterFile) return options;
  std::string text;
  if (!ReadWholeFile(*c.parameterFile, text)) {
    why = "cannot read the parameter file '" + *c.parameterFile + "'";
    return std::nullopt;
  }
  const TParameterFile file = ReadParameterText(text);
  if (!file.problem.empty()) {
    why = *c.parameterFile + ": " + file.problem;
    return std::nullopt;
  }
  if (file.peaks.size() > kMaxFitPeaks) {
    why = *c.parameterFile + ": more than " + std::to_string(kMaxFitPeaks) + " peaks";
    return std::nullopt;
  }
  options.peakConstraints = file.peaks;
  // The file's peaks come first, and the list grows so that a command-line constraint on a later
  // peak has an entry to go over.
  options.peakConstraints.resize(std::max(file.peaks.size(), c.options.peakConstraints.size()));
  for (std::size_t k = 0; k < c.options.peakConstraints.size(); ++k) {
    const TPeakConstraints& over = c.options.peakConstraints[k];
    TPeakConstraints& under = options.peakConstraints[k];
    // Im, E, Tm and b are overlaid one by one, so each field the command line sets replaces the
    // file's value for that peak.
    Overlay(under.Im, over.Im);
    Overlay(under.E, over.E);
    Overlay(under.Tm, over.Tm);
    Overlay(under.b, over.b);
  }
  // The file sets the number of peaks only when neither --peaks nor --peak-at did.
  if (!options.peakCount && options.peakAt.empty() && !file.peaks.empty()) options.peakCount = file.peaks.size();
  return options;
}

// Returns 0 or 1 from writing, 1 for a failed fit or picture, and kExitUsage for an unreadable
// curve or constraints that do not fit the measured range.
int Fit(const TCommandLine& c, const TNumberFormat& numbers) {
  std::string why;
  const std::optional<TFitOptions> options = WithParameterFile(c, why);
  if (!options) return Fail(why);
  TMeasuredCurve curve;
  // Fewer points than the parameters of the peaks asked for cannot be fitted.
  const std::size_t asked = options->peakAt.empty() ? options->peakCount.value_or(1) : options->peakAt.size();
  // One more point than free parameters is required. Example: 2 peaks of a kinetics with 4
  // parameters each and a background of 2 need 2*4 + 2 + 1 = 11 points. Without --peaks or
  // --peak-at, one peak is assumed.
  const std::size_t needed = asked * PeakParameterCount(options->kinetics) + BackgroundParameterCount(options->background) + 1;
  TMeasuredReadOptions reading;
  reading.unit = c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin;
  reading.minPoints = needed;
  reading.columns = c.columns;
  try {
    // File errors are returned as kExitUsage (2), apart from a failed fit (1).
    curve = ReadMeasuredFile(*c.fitFile, reading);
  } catch (const EMeasuredFileError& e) {
    return Fail(e.what(), kExitUsage);
  }
  if (curve.heatingRate) {
    // The rate is given in K/s and, times 60, in K/min.
    std::fprintf(stderr, "tsccurve: the time column gives a heating rate of %.6g K/s (%.6g K/min)\n",
                 curve.heatingRate->beta, 60 * curve.heatingRate->beta);
  }
  for (const TNotice& w : curve.warnings) std::fprintf(stderr, "tsccurve: warning: %s\n", w.text.c_str());
  // Constraints are checked against the measured range of T, taken from its smallest and largest
  // values, whatever the order of the points.
  if (!curve.T.empty()) {
    const auto [lo, hi] = std::minmax_element(curve.T.begin(), curve.T.end());
    if (const std::optional<std::string> problem = ConstraintsProblem(*options, *lo, *hi))
      return Fail(*problem, kExitUsage);
  }
  TFitOptions weighted = *options;
  // The column's deviations are passed only with sigma weights; FitWeights has already ensured
  // that the two go together.
  if (weighted.weights == TWeights::Sigma) weighted.sigma = curve.sigma;
  const TFitResult r = FitGlowCurve(curve.T, curve.I, weighted);
  // A failed fit returns before any output, so nothing is written and no picture is drawn.
  if (r.status != TFitStatus::Fitted) return Fail("the fit failed: " + r.failure);
  // The report is written before the picture, so a failed picture still leaves the written report.
  const int written = WriteAndReport(c.output, [&](const TTextSink& sink) {
    if (c.format == "json") sink(FitReportJson(r));
    else if (c.format == "csv") WriteFitCsv(r, curve.T, curve.I, sink);
    else sink(FitReportText(r));
  });
  // Labels and axes as the window shows them in this locale.
  const std::string pictureFailure = WriteFitPicture(c.picture, r, curve.T, curve.I, numbers);
  // A failure to draw the picture overrides the code of a successful write.
  if (!pictureFailure.empty()) return Fail(pictureFailure);
  return written;
}

// Whether the command line asks for a fit or a simulation (--fit or --simulate anywhere in it).
bool AsksForFit(int argc, char** argv) {
  // --simulate is matched by exact text in any position; --fit is found by HasOption.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--simulate") return true;
  return HasOption(argc, argv, "--fit");
}

// Exit codes: 0 success, 1 a fit that failed or output that could not be written, 2 wrong usage or
// an unreadable measured curve.
int RunFitCommand(int argc, char** argv, const TNumberFormat& numbers) {
  // A conflicting command line raises TUsageError from here; nothing is read or written before
  // that.
  const TCommandLine c = ReadFitCommandLine(argc, argv);
  // The help's number format is the default; FitUsage does not use it.
  if (c.help) return WriteProgramText(FitUsage());
  return c.simulate ? Simulate(c) : Fit(c, numbers);
}

}  // namespace

// The command's three parts: whether a command line belongs to it, its help text, and how it runs.
TCommand FitCommand() { return {AsksForFit, FitUsage, RunFitCommand}; }

}  // namespace tsc
