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

// The process's peak resident memory so far (VmHWM), in MiB, from /proc/self/status; 0 where it
// cannot be read.
inline double PeakResidentMegabytes() {
  double kib = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) break;
    std::fclose(status);
  }
  return kib / 1024.0;
}

}  // namespace tsc::bench
