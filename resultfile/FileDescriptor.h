// A POSIX file descriptor closed on every way out, for the result file's reading and writing.
#pragma once

#include <unistd.h>

namespace tsc {

// Owns fd (-1 for none) and closes it once; a copy would close it twice, so there is none.
struct TDescriptor {
  int fd;

  explicit TDescriptor(int descriptor) : fd(descriptor) {}
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
};

}  // namespace tsc
