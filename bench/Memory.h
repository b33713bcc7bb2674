// The process's resident memory, for the benchmarks' memory figures.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace tsc::bench {

// Resident memory now, in MiB, from /proc/self/statm; 0 where it cannot be read.
inline double ResidentMegabytes() {
  long size = 0;
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace tsc::bench
