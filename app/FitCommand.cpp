#include "app/FitCommand.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/CommandOutput.h"
#include "calc/CurveData.h"
#include "calc/Errors.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"
#include "fit/MeasuredFile.h"
#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"
#ifdef TSC_IMAGE_OUTPUT
#include "calc/NumberFormat.h"
#include "calc/ResultText.h"
#include "ui/chart/ImageFormat.h"
#include "ui/fitchart/FitChart.h"
#endif

namespace tsc {
namespace {

constexpr const char* kFitUsage = R"(
Fitting a measured curve:
  tsccurve --fit FILE [--peaks N | --peak-at T1,T2,...] [--kinetics KIND]
           [--background KIND] [--Beta RATE] [--celsius] [-f FORMAT]
           [-o FILE])"
#ifdef TSC_IMAGE_OUTPUT
R"( [--image FILE [--size WxH]])"
#endif
R"(
  --fit FILE         the measured curve: two columns T (K) and I, separated by
                     blanks, tabs, commas or semicolons; "#" lines and one
                     header line are skipped; "-" reads standard input. The
                     result files of this program and the csv of tsccurve read
                     as they are.
  --peaks N          fit N peaks (1 to 20); without it and --peak-at the peaks
                     are found in the smoothed second derivative
  --peak-at T1,...   fit one peak near each temperature (K)
  --kinetics KIND    first (first order, exact; the default), first-approx
                     (Kitis et al. 1998), general (general order b, 1 < b <= 2,
                     Kitis et al. 1998)
  --background KIND  none (the default), linear (A + B T), exponential
                     (A + B exp(T/C))
  --Beta RATE        the heating rate as entered in the window (default 2), for
                     the frequency factors and n0
  --celsius          the file's temperatures are in degrees Celsius
  --starts N         most starts of the multi-start search (default 12, 1 to
                     1000); they stop once three agree on the best fit
  -f FORMAT          report (the default: per peak Tm, Im, E, b, s, area, n0,
                     each with its standard error, the FOM, the reduced
                     chi-square, iterations and warnings), json (the same), csv
                     (T, measured, fit, each peak, background, residual for
                     every measured point)
  -o FILE            writes FILE, put in place only when it is complete, in
                     place of standard output ("-" is standard output)
)"
#ifdef TSC_IMAGE_OUTPUT
R"(  --image FILE       also draws the fit with the window's chart into FILE, PNG
                     or SVG by its suffix: the measured points (測定値), the
                     fitted sum (フィット), each peak (ピーク1 (Tm = ... K),
                     ...) and the background (バックグラウンド); drawn off
                     screen, no display needed; a failed fit draws nothing
  --size WxH         the picture's size in pixels, each side 1 to 4000
                     (default 400x193)
)"
#endif
R"(The starting values come from the curve alone; the best of several perturbed
starts wins, the same for any number of cores. Every number is written at full
precision. A fit that fails says why on standard error, writes nothing and exits
with 1; a file that cannot be read or holds a bad line (named by its number)
exits with 2.

Simulating the same models:
  tsccurve --simulate --peak Im,E,Tm[,b] [--peak ...] --range FROM:TO:STEP
           [--kinetics KIND] [--background KIND --background-at A,B[,C]]
           [-o FILE]
  writes the curve as csv (T (K),I) at full precision, ready for --fit.

  tsccurve --simulate --peak 1,0.9,350 --peak 0.5,1.2,400 \
           --range 300:460:0.5 -o m.csv
  tsccurve --fit m.csv
)"
#ifdef TSC_IMAGE_OUTPUT
R"(  tsccurve --fit m.csv --image fit.png --size 800x400
)"
#endif
    ;

struct TUsage {
  std::string message;
};

struct TCommand {
  std::optional<std::string> fitFile;
  bool simulate = false;
  TFitOptions options;
  bool celsius = false;
  std::string format = "report";
  std::optional<std::string> output;
  std::vector<TGlowPeak> peaks;  // --peak
  std::vector<double> backgroundAt;
  std::optional<std::vector<double>> range;
  bool help = false;
#ifdef TSC_IMAGE_OUTPUT
  std::optional<std::string> image;
  std::optional<TImageSize> imageSize;
#endif
};

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "tsccurve: %s\n", message.c_str());
  return code;
}

double Number(std::string_view option, std::string_view text) {
  double value = 0;
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    throw TUsage{std::string(option) + ": '" + std::string(text) + "' is not a number"};
  return value;
}

std::vector<double> Numbers(std::string_view option, std::string_view text, char separator) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    values.push_back(Number(option, text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return values;
}

std::size_t Count(std::string_view option, std::string_view text, std::size_t lo, std::size_t hi) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
    throw TUsage{std::string(option) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return value;
}

TCommand ReadFitCommandLine(int argc, char** argv) {
  TCommand c;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string_view> inlineValue;
    if (arg.starts_with("--")) {
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    const auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw TUsage{std::string(arg) + " needs a value (see --help)"};
      return argv[++i];
    };
    const auto noValue = [&] {
      if (inlineValue) throw TUsage{std::string(arg) + " takes no value (see --help)"};
    };
    if (arg == "--fit") c.fitFile = std::string(value());
    else if (arg == "--simulate") noValue(), c.simulate = true;
    else if (arg == "--peaks") c.options.peakCount = Count(arg, value(), 1, kMaxFitPeaks);
    else if (arg == "--peak-at") {
      c.options.peakAt = Numbers(arg, value(), ',');
      if (c.options.peakAt.size() > kMaxFitPeaks)
        throw TUsage{"--peak-at takes at most " + std::to_string(kMaxFitPeaks) + " temperatures"};
    } else if (arg == "--kinetics") {
      const std::string_view v = value();
      const auto k = KineticsOfName(v);
      if (!k) throw TUsage{"unknown kinetics '" + std::string(v) + "' (first, first-approx or general)"};
      c.options.kinetics = *k;
    } else if (arg == "--background") {
      const std::string_view v = value();
      const auto b = BackgroundOfName(v);
      if (!b) throw TUsage{"unknown background '" + std::string(v) + "' (none, linear or exponential)"};
      c.options.background = *b;
    } else if (arg == "--Beta") {
      c.options.beta = Number(arg, value());
      if (!(c.options.beta > 0)) throw TUsage{"--Beta must be above 0"};
    } else if (arg == "--celsius") noValue(), c.celsius = true;
    else if (arg == "--starts") c.options.starts = Count(arg, value(), 1, 1000);
    else if (arg == "-f" || arg == "--format") c.format = std::string(value());
    else if (arg == "-o" || arg == "--output") {
      const std::string_view name = value();
      if (name == kStandardOutputName) c.output.reset();
      else c.output = std::string(name);
    }
    else if (arg == "--peak") {
      const std::vector<double> v = Numbers(arg, value(), ',');
      if (v.size() < 3 || v.size() > 4) throw TUsage{"--peak needs Im,E,Tm or Im,E,Tm,b"};
      c.peaks.push_back({v[0], v[1], v[2], v.size() == 4 ? v[3] : 2.0});
    } else if (arg == "--background-at") c.backgroundAt = Numbers(arg, value(), ',');
    else if (arg == "--range") c.range = Numbers(arg, value(), ':');
    else if (arg == "-h" || arg == "--help") c.help = true;
#ifdef TSC_IMAGE_OUTPUT
    else if (arg == "--image") {
      c.image = std::string(value());
      if (!ImageFormatOfName(*c.image)) throw TUsage{"--image needs a .png or .svg file name (see --help)"};
    } else if (arg == "--size") {
      c.imageSize = ParseImageSize(value());
      if (!c.imageSize)
        throw TUsage{"--size needs WxH, each side 1 to " + std::to_string(kMaxImageSide) + " pixels (see --help)"};
    }
#endif
    else throw TUsage{"unknown option '" + std::string(arg) + "' for --fit or --simulate (see --help)"};
  }
  if (c.help) return c;
  if (c.fitFile && c.simulate) throw TUsage{"--fit and --simulate do not go together"};
  if (c.options.peakCount && !c.options.peakAt.empty()) throw TUsage{"--peaks and --peak-at do not go together"};
#ifdef TSC_IMAGE_OUTPUT
  if (c.imageSize && !c.image) throw TUsage{"--size belongs to --image"};
  if (c.image && !c.fitFile) throw TUsage{"--image draws a fit: it goes with --fit"};
#endif
  if (c.fitFile) {
    if (c.format != "report" && c.format != "json" && c.format != "csv")
      throw TUsage{"unknown format '" + c.format + "' for --fit (report, json or csv)"};
    if (!c.peaks.empty() || c.range || !c.backgroundAt.empty())
      throw TUsage{"--peak, --range and --background-at belong to --simulate"};
    return c;
  }
  if (c.format != "report" && c.format != "csv") throw TUsage{"--simulate writes csv only"};
  if (c.peaks.empty()) throw TUsage{"--simulate needs at least one --peak Im,E,Tm[,b]"};
  if (!c.range || c.range->size() != 3) throw TUsage{"--simulate needs --range FROM:TO:STEP"};
  const double from = (*c.range)[0], to = (*c.range)[1], step = (*c.range)[2];
  if (!(from > 0 && to >= from && step > 0) || (to - from) / step > 10'000'000)
    throw TUsage{"--range needs 0 < FROM <= TO and a STEP above 0 giving at most 10000001 points"};
  if (c.backgroundAt.size() != BackgroundParameterCount(c.options.background))
    throw TUsage{"--background " + std::string(BackgroundName(c.options.background)) + " needs --background-at with " +
                 std::to_string(BackgroundParameterCount(c.options.background)) + " values"};
  for (const TGlowPeak& p : c.peaks) {
    if (!(p.Im > 0 && p.E > 0 && p.Tm > 0)) throw TUsage{"--peak needs Im, E and Tm above 0"};
    if (c.options.kinetics == TKinetics::GeneralOrder && !(p.b > 1 && p.b <= 2))
      throw TUsage{"--peak needs an order b with 1 < b <= 2"};
  }
  if (c.options.background == TBackground::Exponential && !(c.backgroundAt[2] != 0))
    throw TUsage{"--background-at needs C other than 0"};
  return c;
}

// Writes what produce gives as tsccurve writes all its output: to standard output, or completely
// or not at all to the file.
int Write(const std::optional<std::string>& output, const std::function<void(const TTextSink&)>& produce) {
  try {
    WriteOutput(output, produce);
  } catch (const EFCreateError& e) {
    return Fail(e.what() + (e.Reason() != 0 ? ": " + std::string(std::strerror(e.Reason())) : std::string()), 1);
  } catch (const TWriteFailure& f) {
    return Fail(WriteFailureMessage(output, f.why), 1);
  } catch (const Error& e) {
    return Fail(e.what(), 1);
  }
  return 0;
}

int Simulate(const TCommand& c) {
  TGlowModel model;
  model.kinetics = c.options.kinetics;
  model.background = c.options.background;
  model.peaks = c.peaks;
  for (std::size_t i = 0; i < c.backgroundAt.size(); ++i) model.backgroundParameters[i] = c.backgroundAt[i];
  const double from = (*c.range)[0], to = (*c.range)[1], step = (*c.range)[2];
  const std::size_t count = static_cast<std::size_t>(std::floor((to - from) / step + 1e-9)) + 1;
  return Write(c.output, [&](const TTextPieces& sink) {
    std::string head = "# simulated: kinetics " + std::string(KineticsName(model.kinetics)) + ", background " +
                       std::string(BackgroundName(model.background)) + "\n";
    for (const TGlowPeak& p : model.peaks) {
      head += "# peak Im " + ExactNumberText(p.Im) + ", E " + ExactNumberText(p.E) + " eV, Tm " + ExactNumberText(p.Tm) +
              " K";
      if (model.kinetics == TKinetics::GeneralOrder) head += ", b " + ExactNumberText(p.b);
      head += "\n";
    }
    sink(head + "T (K),I\n");
    for (std::size_t i = 0; i < count; ++i) {
      const double T = from + step * static_cast<double>(i);
      sink(ExactNumberText(T) + "," + ExactNumberText(ModelIntensity(model, T)) + "\n");
    }
  });
}

int Fit(const TCommand& c) {
  TMeasuredCurve curve;
  // Fewer points than the parameters of the peaks asked for cannot be fitted.
  const std::size_t asked = c.options.peakAt.empty() ? c.options.peakCount.value_or(1) : c.options.peakAt.size();
  const std::size_t needed = asked * PeakParameterCount(c.options.kinetics) + BackgroundParameterCount(c.options.background) + 1;
  try {
    curve = ReadMeasuredFile(*c.fitFile, c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin, needed);
  } catch (const EMeasuredFileError& e) {
    return Fail(e.what(), 2);
  }
  for (const TNotice& w : curve.warnings) std::fprintf(stderr, "tsccurve: warning: %s\n", w.text.c_str());
  const TFitResult r = FitGlowCurve(curve.T, curve.I, c.options);
  if (r.status != TFitStatus::Fitted) return Fail("the fit failed: " + r.failure, 1);
  const int written = Write(c.output, [&](const TTextPieces& sink) {
    if (c.format == "json") sink(FitReportJson(r));
    else if (c.format == "csv") WriteFitCsv(r, curve.T, curve.I, sink);
    else sink(FitReportText(r));
  });
#ifdef TSC_IMAGE_OUTPUT
  if (c.image) {
    try {
      // Labels and axes as the window shows them in this locale.
      WriteFitPicture(r, curve.T, curve.I, c.imageSize.value_or(TImageSize{}), NumberFormatFromLocale(), *c.image);
    } catch (const EFCreateError& e) {
      return Fail(e.what() + (e.Reason() != 0 ? ": " + std::string(std::strerror(e.Reason())) : std::string()), 1);
    } catch (const Error& e) {
      // Every message names the picture's file.
      const std::string message = e.what();
      return Fail(message.find(*c.image) != std::string::npos ? message : *c.image + ": " + message, 1);
    } catch (const std::bad_alloc&) {
      return Fail(*c.image + ": not enough memory for the picture", 1);
    }
  }
#endif
  return written;
}

}  // namespace

bool IsFitCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fit" || arg.starts_with("--fit=") || arg == "--simulate") return true;
  }
  return false;
}

std::string FitUsage() { return kFitUsage; }

int RunFitCommand(int argc, char** argv) {
  TCommand c;
  try {
    c = ReadFitCommandLine(argc, argv);
  } catch (const TUsage& e) {
    return Fail(e.message, 2);
  }
  if (c.help) {
    std::fputs(kFitUsage, stdout);
    return 0;
  }
  try {
    return c.simulate ? Simulate(c) : Fit(c);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory", 1);
  }
}

}  // namespace tsc
