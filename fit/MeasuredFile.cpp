#include "fit/MeasuredFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace tsc {
namespace {

[[noreturn]] void CannotRead(const std::string& name, const std::string& reason) {
  throw EMeasuredFileError(reason == "not a regular file" ? "not_a_regular_file" : "cannot_read",
                           "cannot read " + name + ": " + reason);
}

[[noreturn]] void TooLarge(const std::string& name, std::uint64_t maxBytes) {
  throw EMeasuredFileError("file_too_large", name + ": the file is larger than " + std::to_string(maxBytes) + " bytes");
}

struct TCloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file's bytes. A directory opens but fails at its first read (EISDIR), as any other
// read error does.
std::string ReadBytes(const std::string& name, const TMeasuredFileLimits& limits, const TMeasuredFileProgress& progress) {
  std::uint64_t total = 0;
  std::unique_ptr<std::FILE, TCloseFile> owned;
  std::FILE* in = stdin;
  if (name != "-") {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (!error && std::filesystem::is_directory(status)) CannotRead(name, std::strerror(EISDIR));
    if (!error && std::filesystem::is_regular_file(status)) {
      const std::uintmax_t size = std::filesystem::file_size(name, error);
      if (!error) total = size;
      if (!error && total > limits.maxBytes) TooLarge(name, limits.maxBytes);
    } else if (!error && limits.regularFileOnly) {
      CannotRead(name, "not a regular file");
    }
    errno = 0;
    owned.reset(std::fopen(name.c_str(), "rb"));
    if (!owned) CannotRead(name, std::strerror(errno != 0 ? errno : EIO));
    in = owned.get();
  }
  std::string text;
  if (total > 0 && total <= limits.maxBytes) text.reserve(static_cast<std::size_t>(total));
  std::vector<char> piece(kMeasuredFilePiece);
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(piece.data(), 1, piece.size(), in);
    if (n > 0) {
      // A file that grew since it was measured, or a pipe, meets the limit here.
      if (text.size() + n > limits.maxBytes) TooLarge(name, limits.maxBytes);
      text.append(piece.data(), n);
      if (progress) progress(text.size(), total);
    }
    if (n < piece.size()) {
      if (std::ferror(in)) CannotRead(name, std::strerror(errno != 0 ? errno : EIO));
      break;
    }
  }
  return text;
}

}  // namespace

TMeasuredCurve ReadMeasuredFile(const std::string& name, const TMeasuredReadOptions& options,
                                const TMeasuredFileLimits& limits, const TMeasuredFileProgress& progress) {
  const std::string text = ReadBytes(name, limits, progress);
  try {
    return ReadMeasuredCurve(text, options);
  } catch (const EMeasuredCurveError& e) {
    throw EMeasuredFileError(e.code(), name + ": " + e.what());
  }
}

TMeasuredCurve ReadMeasuredFile(const std::string& name, TTemperatureUnit unit, std::size_t minPoints,
                                const TMeasuredFileLimits& limits, const TMeasuredFileProgress& progress) {
  TMeasuredReadOptions options;
  options.unit = unit;
  options.minPoints = minPoints;
  return ReadMeasuredFile(name, options, limits, progress);
}

}  // namespace tsc
