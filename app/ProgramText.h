// The texts of --help and --version, written by one rule for both programs.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tsc {

// Writes text to standard output and returns the program's exit code: 0 when all of it was
// written, 1 when it was not (a full disk, /dev/full, a closed pipe), with "<program>: cannot
// write to standard output: <reason>" on standard error, so that no one (help2man, a script) takes
// a lost text for a good one.
inline int PrintProgramText(const char* program, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const int why = errno;
  if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int reason = errno != 0 ? errno : why;
  std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", program, reason != 0 ? ": " : "",
               reason != 0 ? std::strerror(reason) : "");
  return 1;
}

}  // namespace tsc
