// tsccurve's curve command: one calculation, written exactly as the window saves it; on request the
// peak report, the curve at full precision, or a sweep of one quantity.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Command.h"
#include "app/CommandLine.h"
#include "app/CommandOutput.h"
#include "app/Pictures.h"
#include "calc/CurveWriters.h"
#include "calc/EntryFields.h"
#include "calc/Errors.h"
#include "calc/PeakAnalysis.h"
#include "calc/ResultText.h"
#include "calc/Sweep.h"
#include "calc/TscCalculator.h"
#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"

#ifndef TSC_VERSION
#error "TSC_VERSION must name the project's version"
#endif

namespace tsc {
namespace {

constexpr const char* kUsageHead = R"(Usage: tsccurve [--QUANTITY TEXT]... [--sweep NAME=VALUES] [-f FORMAT]
                [-o FILE]@IMAGE_SYNOPSIS@ [--]

Computes the thermally stimulated current curve of one trap level (first-order
kinetics, linear heating) and writes its result lines, each followed by CR LF,
to standard output or to FILE: byte for byte what the window's ファイル保存
writes after the same 計算.

Each quantity is a text read exactly as the window's entry box reads it (spaces,
sign, digits, the decimal separator of your numeric locale, an exponent);
omitted ones take the window's initial entries:
)";

constexpr const char* kUsageTail = R"(Options take their value as the next argument or after "=" (--Et=0.5); "--"
ends the options. FILE "-" is standard output.

Output formats (-f, --format):
  lines        the result lines (the default; the window's result file)
  report       the peak report as text: the grid maximum (the peak box's text),
               Tm and Im from a parabola through ln I, Tm from the first-order
               peak condition, the half-maximum points T1 and T2, omega, tau,
               delta, mu_g, Chen's peak-shape energies (with mu_g-dependent
               coefficients and with the first-order constants), the traps still
               filled at Tend and the area check, and warnings in plain words; a
               figure the grid cannot stand behind is left out with a warning
               that says why
  report-json  the peak report as JSON
  csv          the points as CSV at full precision ("# " lines name the inputs,
               then the header "T (K),I"); every number reads back as the same
               double
  json         inputs (texts and values), constants, the report and the points
               as JSON
With --sweep:
  tsv          one report row per value, tab-separated (the default)
  json         the rows as JSON

--sweep NAME=VALUES computes one curve per value of the quantity NAME (Et, Nut,
...), the others as given. VALUES is a list (1,2,4,8; with the decimal separator
"," the items are separated by ";") or a range start:stop:step with stop
included, at most 10000 values. A sweep over Beta with three or more values adds
the heating-rate estimate: E and the frequency factor from the least-squares
line of ln(Tm^2/beta) against 1/(k Tm), with the root-mean-square residual and
the standard errors of E and ln(frequency factor); it needs three different Beta
values among the rows it uses, and names the rows it leaves out (no refined Tm,
fewer than 20 grid points across omega, a failed curve). A row whose calculation
fails is written with its message ("error: ..." in tsv, "error" in json), the
other rows as usual, and the run then exits with 1. The curves of a sweep are
computed on every core; -j, --jobs N uses N threads instead (the output is the
same). On a terminal, standard error shows the progress of a sweep that takes
longer than a second.

Temperatures are in K, energies in eV, and I is the bare exponential of the
computation. Beta enters as entered: the curve uses nu_t/beta with the numbers
as typed, with no conversion of K/min to K/s. A frequency factor (Nut, or the
one the heating-rate estimate gives back) is therefore per unit of beta's time:
with beta in K/min, the curve is that of a trap whose frequency factor is Nut/60
per second (or Nut per second heated at beta K/s). The estimate gives back the
Nut entered; no factor of 60 is applied anywhere.

Standard error receives each exponential overflow ("exp: OVERFLOW error") as it
happens and, for the result lines, at the end the last peak text as
"peak: <text>" (the running maximum starts at 0). An entry that is not a number,
an unusable interval or an arithmetic error writes its message to standard error
and exits with 1; the result lines keep the lines produced before it, every
other format writes nothing. A grid without any point (To above Tend) says so
and exits with 1. A bad option, format or sweep exits with 2. FILE is replaced
only once it is completely written; a symbolic link stays a link to the file
written (a link to a missing file creates it).
Exit codes: 0 success, 1 calculation, entry or output error, 2 wrong usage.

  -f, --format FORMAT   output format (see above)
  -j, --jobs N          threads for a sweep's curves (default: one per core)
  -o, --output FILE     write to FILE instead of standard output
  -h, --help            show this help and exit
      --version         show the version and exit
)";

constexpr const char* kImageUsage = R"(
Pictures (with a single curve, in any format but with --sweep):
  --image FILE  draws the curve with the window's chart, exactly as the window
                shows it after CLEAR and 計算 at that size, into FILE: PNG or
                SVG by its suffix (.png, .svg); drawn off screen, no display
                needed. With the result lines, after an error that ends the
                calculation, it shows the points computed before it. Only the
                picture is written unless -o or -f asks for the curve as well
                (-o - for standard output).
  --size WxH    the picture's size in pixels, each side 1 to 4000 (default
                400x193, the window's chart)
)";

// The curve's part of the help, with each default written as it is read in `format`.
std::string Usage(const TNumberFormat& format) {
  const TEntryTexts defaults = DefaultEntryTexts(format);
  std::string text = kUsageHead;
  const std::string_view imageSynopsis = DrawsPictures() ? " [--image FILE [--size WxH]]" : "";
  constexpr std::string_view kSynopsisMark = "@IMAGE_SYNOPSIS@";
  text.replace(text.find(kSynopsisMark), kSynopsisMark.size(), imageSynopsis);
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    const TEntryField& field = kEntryFields[i];
    std::string line = "  --" + std::string(field.name);
    line.resize(14, ' ');
    line += std::string(field.quantity) + ", " + std::string(field.unit);
    line.resize(60, ' ');
    text += line + "(default " + defaults[i] + ")\n";
  }
  text += kUsageTail;
  if (DrawsPictures()) text += kImageUsage;
  return text;
}

enum class TFormat { Lines, Report, ReportJson, Csv, Json, Tsv };

struct TFormatName {
  std::string_view name;
  TFormat format;
  bool forSweep;
  bool forSingle;
};

constexpr TFormatName kFormats[] = {
    {"lines", TFormat::Lines, false, true}, {"report", TFormat::Report, false, true},
    {"report-json", TFormat::ReportJson, false, true}, {"csv", TFormat::Csv, false, true},
    {"json", TFormat::Json, true, true}, {"tsv", TFormat::Tsv, true, false},
};

struct TRequest {
  TEntryTexts texts;
  // The file named by -o; empty for standard output. standardOutput: "-o -" asked for it.
  std::optional<std::string> outputName;
  bool standardOutput = false;
  std::optional<std::string> formatName;
  std::optional<std::string> sweep;
  unsigned jobs = 0;  // threads of a sweep; 0: one per core
  bool help = false;
  bool version = false;
  TPictureRequest picture;
};

// The options, read into `r`.
std::vector<TOption> Options(TRequest& r) {
  std::vector<TOption> options;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    options.push_back({"--" + std::string(kEntryFields[i].name), "", true,
                       [&r, i](std::string_view v) { r.texts[i] = std::string(v); }});
  }
  options.push_back(OutputOption(r.outputName, &r.standardOutput));
  options.push_back(FormatOption([&r](std::string_view v) { r.formatName = std::string(v); }));
  options.push_back({"--sweep", "", true, [&r](std::string_view v) { r.sweep = std::string(v); }});
  options.push_back({"--jobs", "-j", true, [&r](std::string_view v) {
                       unsigned jobs = 0;
                       const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), jobs);
                       if (error != std::errc() || end != v.data() + v.size() || jobs < 1 || jobs > 1024) {
                         throw TUsageError{"--jobs needs a whole number from 1 to 1024 (see --help)"};
                       }
                       r.jobs = jobs;
                     }});
  for (TOption& option : PictureOptions(r.picture)) options.push_back(std::move(option));
  options.push_back(HelpOption(r.help, true));
  options.push_back({"--version", "", false, [&r](std::string_view) { r.version = true; }, true});
  return options;
}

// The options; the quantities not given keep their initial entries, written in `format`.
TRequest ReadCommandLine(int argc, char** argv, const TNumberFormat& format) {
  TRequest request;
  request.texts = DefaultEntryTexts(format);
  ReadOptions(argc, argv, Options(request));
  return request;
}

TFormat ChooseFormat(const TRequest& request) {
  const bool sweep = request.sweep.has_value();
  if (sweep && request.picture.fileName) throw TUsageError{"--image draws a single curve, not a --sweep"};
  if (!request.formatName) return sweep ? TFormat::Tsv : TFormat::Lines;
  for (const TFormatName& f : kFormats) {
    if (f.name != *request.formatName) continue;
    if (sweep ? f.forSweep : f.forSingle) return f.format;
    throw TUsageError{"the format '" + *request.formatName + (sweep ? "' does not apply to --sweep (tsv or json)"
                                                                    : "' needs --sweep (see --help)")};
  }
  throw TUsageError{"unknown format '" + *request.formatName + "' (see --help)"};
}

void ReportOverflow(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// A calculation whose grid holds no temperature writes nothing; it says so rather than succeed.
std::string NoPointsMessage(const TTscParameters& p) {
  return "no grid temperature lies from To = " + ExactNumberText(p.To) + " K to Tend = " + ExactNumberText(p.Tend) +
         " K: the curve has no points";
}

// The progress of a long sweep on standard error, only when that is a terminal: "Beta 12/1000" on one
// line, rewritten at most a few times a second once the sweep has run for a second.
class TSweepProgress {
 public:
  explicit TSweepProgress(std::size_t total)
      : total_(total), shown_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
  void Show(std::size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    written_ = true;
    std::fprintf(stderr, "\rtsccurve: sweep %zu/%zu", done, total_);
    std::fflush(stderr);
  }
  void Finish() {
    if (written_) std::fputs("\r\033[K", stderr);
  }

 private:
  std::size_t total_;
  bool shown_;
  bool written_ = false;
  std::chrono::steady_clock::time_point start_, last_{};
};

// The points of one calculation; raises what the calculation raises.
std::vector<TCurvePoint> Compute(const TTscParameters& p, const TNumberFormat& format) {
  std::vector<TCurvePoint> points;
  points.reserve(GridPointCount(p, format));
  TTscCalculator calculator;
  calculator.MessageFormat = format;
  calculator.OnPoint = [&](const TCurvePoint& point) { points.push_back(point); };
  calculator.OnMathError = ReportOverflow;
  calculator.Calculate(p);
  return points;
}

// Whether only a picture is asked for: --image without -o or -f writes no result lines (a
// million of them would otherwise scroll through the terminal); "-o -" asks for them as well.
bool PictureOnly(const TRequest& request) {
  return request.picture.fileName && !request.outputName && !request.standardOutput && !request.formatName;
}

// The result lines, streamed as they are computed; the lines before an error are kept. The
// picture, when asked for, takes each point as it comes, so that a long curve is kept once.
int WriteLines(const TTscParameters& p, const TRequest& request, const TNumberFormat& format) {
  try {
    if (GridPointCount(p, format) == 0) return Fail(NoPointsMessage(p));
  } catch (const Error&) {
    // The calculation raises it below, as it always has.
  }
  const auto picture = MakeCurvePicture(request.picture, format);
  const char separator = format.decimalSeparator;
  std::optional<TCurvePoint> peak;
  std::string error;
  std::optional<TWriteFailure> writeFailure;
  try {
    const auto produce = [&](const TTextSink& sink) {
      std::vector<char> buffer(1 << 20);
      std::size_t used = 0;
      const auto flush = [&] {
        sink(std::string_view(buffer.data(), used));
        used = 0;
      };
      TTscCalculator calculator;
      calculator.MessageFormat = format;
      calculator.OnPoint = [&](const TCurvePoint& point) {
        if (used + kMaxResultLineLength + 2 > buffer.size()) flush();
        used += WriteResultLine(point, separator, buffer.data() + used);
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        if (picture) picture->Add(point);
      };
      calculator.OnPeak = [&](const TCurvePoint& point) { peak = point; };
      calculator.OnMathError = ReportOverflow;
      try {
        calculator.Calculate(p);
      } catch (const Error& e) {
        error = e.what();
      }
      flush();
    };
    if (PictureOnly(request)) produce([](std::string_view) {});
    else WriteOutput(request.outputName, produce);
  } catch (const EFCreateError& e) {
    return Fail(WithReason(e.what(), e.Reason()));
  } catch (const EFReplaceError& e) {
    return Fail(e.what());
  } catch (const TWriteFailure& f) {
    writeFailure = f;
  }
  if (peak) {
    char line[kMaxResultLineLength];
    const std::size_t n = WriteResultLine(*peak, separator, line);
    std::fprintf(stderr, "peak: %.*s\n", static_cast<int>(n), line);
  }
  const std::string pictureError = picture ? picture->Write() : std::string();
  if (error.empty()) error = pictureError;
  if (!error.empty()) return Fail(error);
  if (writeFailure) return Fail(WriteFailureMessage(request.outputName, writeFailure->why));
  return kExitSuccess;
}

int Run(const TRequest& request, TFormat format, const TNumberFormat& numbers) {
  std::optional<TSweep> sweep;
  if (request.sweep) {
    try {
      sweep = ParseSweep(*request.sweep, numbers);
    } catch (const ESweepError& e) {
      throw TUsageError{e.what()};
    }
  }
  TCurveInputs inputs{request.texts, {}};
  try {
    inputs.values = ParseEntries(request.texts, numbers);
  } catch (const Error& e) {
    return Fail(e.what());
  }
  if (format == TFormat::Lines) return WriteLines(inputs.values, request, numbers);

  if (sweep) {
    // Every curve is computed before the output is opened; a row whose calculation failed is written
    // with its message, and the run ends with 1 once the rest is written.
    const std::string_view name = kEntryFields[sweep->field].name;
    TSweepProgress progress(sweep->values.size());
    const TSweepResult result = ComputeSweep(inputs.values, *sweep, request.jobs, numbers,
                                             {[&](std::size_t done) { progress.Show(done); }});
    progress.Finish();
    std::string failures;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
      for (std::size_t k = 0; k < result.overflows[i]; ++k) ReportOverflow(kExpOverflowText);
      if (!result.rows[i].error.empty()) {
        failures += std::string(name) + " = " + ExactNumberText(result.rows[i].value) + ": " + result.rows[i].error;
        failures += '\n';
      }
    }
    const int status = WriteAndReport(request.outputName, [&](const TTextSink& sink) {
      if (format == TFormat::Json) WriteSweepJson(name, result.rows, numbers, sink);
      else WriteSweepTsv(name, result.rows, sink);
    });
    if (status != 0) return status;
    if (failures.empty()) return 0;
    failures.pop_back();
    return Fail(failures);
  }

  std::vector<TCurvePoint> points;
  try {
    points = Compute(inputs.values, numbers);
  } catch (const Error& e) {
    return Fail(e.what());
  }
  if (points.empty()) return Fail(NoPointsMessage(inputs.values));
  const TPeakReport report = AnalyzePeak(points, inputs.values);
  const int status = WriteAndReport(request.outputName, [&](const TTextSink& sink) {
    switch (format) {
      case TFormat::Report: sink(PeakReportText(report, numbers)); break;
      case TFormat::ReportJson: sink(PeakReportJson(report, numbers)); break;
      case TFormat::Csv: WriteCurveCsv(points, &inputs, sink); break;
      default: WriteCurveJson(points, inputs, report, numbers, sink); break;
    }
  });
  if (status != 0) return status;
  const auto picture = MakeCurvePicture(request.picture, numbers);
  if (!picture) return kExitSuccess;
  for (const TCurvePoint& point : points) picture->Add(point);
  const std::string pictureError = picture->Write();
  return pictureError.empty() ? kExitSuccess : Fail(pictureError);
}

int RunCurveCommand(int argc, char** argv, const TNumberFormat& numbers) {
  const TRequest request = ReadCommandLine(argc, argv, numbers);
  if (request.help) return WriteProgramText(TsccurveUsage(numbers));
  if (request.version) return WriteProgramText("tsccurve " TSC_VERSION "\n");
  return Run(request, ChooseFormat(request), numbers);
}

}  // namespace

// The curve takes every command line that asks for no other command.
TCommand CurveCommand() { return {nullptr, Usage, RunCurveCommand}; }

}  // namespace tsc
