// A measured glow curve read from a file, with the messages that name the file: the one reading
// of measured files that tsccurve --fit and the window share.
//   ReadMeasuredFile("m.txt") for a file "300 1\n301 abc\n" raises "m.txt: line 2: 'abc' is not a number".
//   ReadMeasuredFile("missing.txt") raises "cannot read missing.txt: No such file or directory".
//   ReadMeasuredFile("/tmp") raises "cannot read /tmp: Is a directory".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "fit/MeasuredCurve.h"

namespace tsc {

// A measured file that cannot be read or is not a usable measured curve; the message is whole,
// the file's name in it.
// Its code: "cannot_read", "file_too_large", "not_a_regular_file", or the reader's code of
// EMeasuredCurveError.
class EMeasuredFileError : public std::runtime_error {
 public:
  EMeasuredFileError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

struct TMeasuredFileLimits {
  // A file of more bytes is refused: "NAME: the file is larger than N bytes".
  std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
  // Refuses what is not a regular file (FIFO, device, socket) before opening it, so that the
  // reading never waits for a writer: "cannot read NAME: not a regular file".
  bool regularFileOnly = false;
};

// After each piece read: the bytes read so far and the file's size (0 when it is not known, as for
// a pipe). What it raises ends the reading and passes on.
using TMeasuredFileProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Bytes read at a time, and so between two calls of the progress.
inline constexpr std::size_t kMeasuredFilePiece = std::size_t{1} << 16;

// Reads the file `name` ("-": standard input) and its curve as ReadMeasuredCurve reads text, with
// its warnings. Raises EMeasuredFileError: "cannot read NAME: REASON" where the file cannot be read
// (REASON as the system tells it), "NAME: " followed by ReadMeasuredCurve's message for a text that
// is not a usable curve, and the two messages of `limits`.
TMeasuredCurve ReadMeasuredFile(const std::string& name, const TMeasuredReadOptions& options,
                                const TMeasuredFileLimits& limits = {}, const TMeasuredFileProgress& progress = {});
TMeasuredCurve ReadMeasuredFile(const std::string& name, TTemperatureUnit unit = TTemperatureUnit::Kelvin,
                                std::size_t minPoints = 1, const TMeasuredFileLimits& limits = {},
                                const TMeasuredFileProgress& progress = {});

}  // namespace tsc
