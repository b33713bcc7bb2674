// tsccurve: one calculation on the command line, written exactly as the window saves it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "calc/TscCalculator.h"
#ifdef TSC_IMAGE_OUTPUT
#include "ui/ChartImage.h"
#endif

namespace {

constexpr const char* kUsage = R"(Usage: tsccurve [--Et TEXT] [--Nut TEXT] [--Nt TEXT] [--To TEXT] [--Tend TEXT]
                [--Beta TEXT] [--S TEXT] [--Interval TEXT] [-o FILE]

Computes the thermally stimulated current curve of one trap level (first-order kinetics,
linear heating) and writes its result lines, each followed by CR LF, to standard output
or to FILE: byte for byte what the window's ファイル保存 writes after the same 計算.

Each quantity is a text read exactly as the window's entry box reads it (spaces, sign,
digits, the decimal separator of your numeric locale, an exponent); omitted ones take the
window's initial entries:
  --Et        trap activation energy, eV            (default 0.8)
  --Nut       escape frequency, Hz                  (default 1e8)
  --Nt        total trap number, cm^-2              (default 1e13; does not enter I)
  --To        start temperature, K                  (default 200)
  --Tend      end temperature, K                    (default 400)
  --Beta      temperature rise rate, K/min          (default 2)
  --S         sample cross-section, mm^2            (default 1; does not enter I)
  --Interval  integration interval, K               (default 0.2)
Options take their value as the next argument or after "=" (--Et=0.5).

Standard error receives each exponential overflow ("exp: OVERFLOW error") as it happens
and, at the end, the last peak text as "peak: <text>" (the running maximum starts at 0).
An entry that is not a number, an unusable interval or an arithmetic error writes its
message to standard error, keeps the lines produced before it, and exits with 1.
Exit codes: 0 success, 1 calculation or output error, 2 wrong usage.
)";

#ifdef TSC_IMAGE_OUTPUT
constexpr const char* kImageUsage = R"(
Pictures (the result lines are written as always):
  --image FILE  also draws the curve with the window's chart, exactly as the window shows it
                after CLEAR and 計算 at that size, into FILE: PNG or SVG by its suffix (.png,
                .svg); drawn off screen, no display needed. After an error that ends the
                calculation it shows the points computed before it.
  --size WxH    the picture's size in pixels, each side 1 to 4000 (default 400x193, the
                window's chart)
)";

// --image and --size.
struct ImageRequest {
  std::optional<std::string> fileName;
  tsc::TImageSize size;
};
#endif

struct Field {
  const char* name;
  std::string text;
};

// Collects result lines in a large buffer and writes it in blocks.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out), buffer_(1 << 20) {}
  void Add(const tsc::TCurvePoint& point, char separator) {
    if (used_ + tsc::kMaxResultLineLength + 2 > buffer_.size()) Flush();
    used_ += tsc::WriteResultLine(point, separator, buffer_.data() + used_);
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
  }
  bool Flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) failed_ = true;
    used_ = 0;
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "tsccurve: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Field fields[] = {{"Et", "0.8"}, {"Nut", "1e8"},  {"Nt", "1e13"}, {"To", "200"},
                    {"Tend", "400"}, {"Beta", "2"}, {"S", "1"},     {"Interval", "0.2"}};
  std::optional<std::string> outputName;
#ifdef TSC_IMAGE_OUTPUT
  ImageRequest image;
#endif

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
#ifdef TSC_IMAGE_OUTPUT
      std::fputs(kImageUsage, stdout);
#endif
      return 0;
    }
    std::string_view value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (arg == "-o" || arg == "--output") {
      if (!takeValue()) return Fail("-o needs a file name (see --help)", 2);
      outputName = std::string(value);
      continue;
    }
#ifdef TSC_IMAGE_OUTPUT
    if (arg == "--image") {
      if (!takeValue()) return Fail("--image needs a file name (see --help)", 2);
      if (!tsc::ImageFormatOfName(value)) return Fail("--image needs a .png or .svg file name (see --help)", 2);
      image.fileName = std::string(value);
      continue;
    }
    if (arg == "--size") {
      const auto size = takeValue() ? tsc::ParseImageSize(value) : std::nullopt;
      if (!size) return Fail("--size needs WxH, each side 1 to " + std::to_string(tsc::kMaxImageSide) + " pixels (see --help)", 2);
      image.size = *size;
      continue;
    }
#endif
    Field* field = nullptr;
    for (auto& f : fields) {
      if (arg.size() > 2 && arg.substr(0, 2) == "--" && arg.substr(2) == f.name) field = &f;
    }
    if (field == nullptr) return Fail("unknown option '" + std::string(arg) + "' (see --help)", 2);
    if (!takeValue()) return Fail(std::string(arg) + " needs a value (see --help)", 2);
    field->text = std::string(value);
  }

  tsc::SetDecimalSeparator(tsc::DecimalSeparatorFromLocale());
  const char separator = tsc::DecimalSeparator();

  tsc::TTscParameters p;
  double* targets[] = {&p.Et, &p.Nut, &p.Nt, &p.To, &p.Tend, &p.Beta, &p.S, &p.Interval};
  try {
    for (std::size_t i = 0; i < std::size(fields); ++i) *targets[i] = tsc::ParseEntry(fields[i].text);
  } catch (const tsc::Error& e) {
    return Fail(e.what(), 1);
  }

  std::FILE* out = stdout;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
  if (outputName) {
    file.reset(std::fopen(outputName->c_str(), "wb"));
    if (!file) return Fail(tsc::EFCreateError(*outputName).what() + std::string(": ") + std::strerror(errno), 1);
    out = file.get();
  }

  LineWriter writer(out);
  tsc::TTscCalculator calculator;
  std::optional<tsc::TCurvePoint> peak;
  calculator.OnPoint = [&](const tsc::TCurvePoint& point) { writer.Add(point, separator); };
#ifdef TSC_IMAGE_OUTPUT
  // The picture takes each point as it comes, so that a long curve is kept once.
  std::unique_ptr<tsc::TCurvePicture> picture;
  if (image.fileName) {
    picture = std::make_unique<tsc::TCurvePicture>(image.size);
    calculator.OnPoint = [&](const tsc::TCurvePoint& point) {
      writer.Add(point, separator);
      picture->Add(point);
    };
  }
#endif
  calculator.OnPeak = [&](const tsc::TCurvePoint& point) { peak = point; };
  calculator.OnMathError = [&](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };

  int status = 0;
  std::string error;
  try {
    calculator.Calculate(p);
  } catch (const tsc::Error& e) {
    error = e.what();
    status = 1;
  }
  const bool written = writer.Flush() && std::fflush(out) == 0 &&
                       (!file || std::fclose(file.release()) == 0);
  if (peak) {
    char line[tsc::kMaxResultLineLength];
    const std::size_t n = tsc::WriteResultLine(*peak, separator, line);
    std::fprintf(stderr, "peak: %.*s\n", static_cast<int>(n), line);
  }
#ifdef TSC_IMAGE_OUTPUT
  if (picture) {
    try {
      // The axis labels group thousands as the window's do.
      tsc::SetThousandsSeparator(tsc::ThousandsSeparatorFromLocale());
      picture->Write(*image.fileName);
    } catch (const tsc::Error& e) {
      if (error.empty()) error = e.what();
    }
  }
#endif
  if (!error.empty()) return Fail(error, 1);
  if (!written) return Fail(std::string(tsc::kWriteErrorMessage), 1);
  return status;
}
