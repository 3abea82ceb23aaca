#include "core/cpu_count.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace voxbox::detail {

namespace {

unsigned machine_cpus() { return std::max(1u, std::thread::hardware_concurrency()); }

#if defined(__linux__)
// The CPUs of the affinity mask; 0 when it cannot be read. The mask may name
// more CPUs than a cpu_set_t holds: its size then doubles until it fits.
unsigned affinity_cpus() {
  for (int size = 1024; size <= (1 << 16); size *= 2) {
    cpu_set_t *set = CPU_ALLOC(size);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<unsigned>(count);
  }
  return 0;
}

// The quota of one cgroup folder in CPUs, or 0 when it sets none: cgroup v2's
// cpu.max ("max 100000" or "<quota> <period>"), or v1's cpu.cfs_quota_us
// over cpu.cfs_period_us (a quota of -1: none).
unsigned folder_quota(const std::string &folder) {
  double quota = 0, period = 0;
  std::ifstream v2(folder + "/cpu.max");
  std::string first;
  if (v2 >> first >> period) {
    if (first == "max") return 0;
    quota = std::strtod(first.c_str(), nullptr);
  } else {
    std::ifstream q(folder + "/cpu.cfs_quota_us"), p(folder + "/cpu.cfs_period_us");
    if (!(q >> quota) || !(p >> period)) return 0;
  }
  if (!(quota > 0) || !(period > 0)) return 0;
  return static_cast<unsigned>(std::min(std::ceil(quota / period), double(most_threads)));
}

// The smallest quota of the process's cgroup and the cgroups above it, in
// CPUs, or 0 when none sets one. Each line of /proc/self/cgroup is
// "<id>:<controllers>:<path>"; v2's has no controllers, v1's that of the CPU
// quota names cpu. Their folders are where systemd and container runtimes
// mount them.
unsigned cgroup_quota() {
  std::ifstream lines("/proc/self/cgroup");
  std::string line;
  unsigned least = 0;
  while (std::getline(lines, line)) {
    const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1), mount;
    if (controllers.empty()) {
      mount = "/sys/fs/cgroup";
    } else {
      std::stringstream names(controllers);
      std::string name;
      bool cpu = false;
      while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
      if (!cpu) continue;
      mount = "/sys/fs/cgroup/" + controllers;
    }
    for (;;) {
      const unsigned q = folder_quota(mount + (path == "/" ? "" : path));
      if (q > 0 && (least == 0 || q < least)) least = q;
      if (path.empty() || path == "/") break;
      path.erase(path.find_last_of('/'));
      if (path.empty()) path = "/";
    }
  }
  return least;
}
#endif

}  // namespace

unsigned allowed_cpus() {
  unsigned cpus = 0;
#if defined(__linux__)
  cpus = affinity_cpus();
  // Read once: a quota changes with the container, hardly ever under it.
  static const unsigned quota = cgroup_quota();
  if (quota > 0 && (cpus == 0 || quota < cpus)) cpus = quota;
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1) ++cpus;
#endif
  return cpus == 0 ? machine_cpus() : std::min(cpus, most_threads);
}

unsigned call_threads(const voxbox::control *c) {
  const unsigned asked = c == nullptr ? 0 : c->threads;
  return asked == 0 ? allowed_cpus() : std::min(asked, most_threads);
}

}  // namespace voxbox::detail
