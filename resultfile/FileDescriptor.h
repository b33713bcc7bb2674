// A POSIX file descriptor closed on every way out, for the result file's reading and writing.
#pragma once

#include <unistd.h>

namespace tsc {

struct TDescriptor {
  int fd;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace tsc
