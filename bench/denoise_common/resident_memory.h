// Resident memory of this process, for the denoiser benchmarks' peak figures.
#ifndef VOXBOX_BENCH_DENOISE_RESIDENT_MEMORY_H
#define VOXBOX_BENCH_DENOISE_RESIDENT_MEMORY_H

#include <cstring>
#include <fstream>
#include <string>

namespace resident_memory {

// A field of /proc/self/status in bytes ("VmRSS:" now, "VmHWM:" the peak);
// -1 where it cannot be read (not Linux).
inline long status_bytes(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1)) * 1024;
  return -1;
}

// Makes the peak start again from the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace resident_memory

#endif
