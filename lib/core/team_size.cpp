#include "core/team_size.h"

#include <system_error>
#include <thread>
#include <vector>

#ifdef _OPENMP
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define VOXBOX_HAS_FORK 1
#endif
#endif

namespace voxbox::detail {

namespace {

#ifdef _OPENMP
// Set in the child of a fork, on the thread that forked.
thread_local bool forked = false;

#ifdef VOXBOX_HAS_FORK
void mark_forked() { forked = true; }
// Registered as the library loads, before any fork it could see.
const int fork_handler = pthread_atfork(nullptr, nullptr, mark_forked);
#endif

// Starts wanted - 1 threads that end at once, as the runtime would start its
// team; true when all could be had.
bool threads_can_start(int wanted) {
  std::vector<std::thread> trial;
  bool all = true;
  try {
    for (int t = 1; t < wanted; ++t) trial.emplace_back([] {});
  } catch (const std::system_error &) {
    all = false;
  }
  for (std::thread &t : trial) t.join();
  return all;
}
#endif

}  // namespace

int team_size(long long units, unsigned threads) {
#ifdef _OPENMP
  if (units <= 1 || threads <= 1 || forked) return 1;
  const int wanted = static_cast<int>(threads);
  // The largest team this thread has had; a larger one is tried first.
  thread_local int proven = 1;
  if (wanted > proven) {
    if (!threads_can_start(wanted)) return 1;
    proven = wanted;
  }
  return wanted;
#else
  (void)units;
  (void)threads;
  return 1;
#endif
}

}  // namespace voxbox::detail
