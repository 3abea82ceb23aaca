// The parallel runtime: every item once, on workers below the count, loops
// inside loops, the lowest item's exception; and the thread count rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/cpu_count.h"
#include "core/pool.h"

using namespace voxbox::detail;  // the internals under test

TEST(Pool, EveryItemRunsOnceOnAWorkerBelowTheCount) {
  for (unsigned threads : {1u, 2u, 3u, 17u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(1000);
    // One counter per worker number: a fetch_add that returns nonzero means another item still
    // holds that number.
    std::vector<std::atomic<int>> busy(threads);
    std::atomic<bool> shared_worker{false};
    parallel_for(1000, threads, [&](std::int64_t i, unsigned worker) {
      // Guards the index into busy. In a lambda ASSERT leaves only this item, whose missing run
      // then shows in the count below.
      ASSERT_LT(worker, threads);
      // No two items at once on one worker number.
      if (busy[worker].fetch_add(1) != 0) shared_worker = true;
      runs[i].fetch_add(1);
      busy[worker].fetch_sub(1);
    });
    for (const auto &r : runs) ASSERT_EQ(r.load(), 1);
    EXPECT_FALSE(shared_worker.load());
  }
  EXPECT_LE(pool_threads(), 16u);  // 17 threads: the caller and 16 of the pool
}

// Outer items can occupy the threads that the inner loops ask for, so a loop that merely waited
// for free workers could hang here instead of failing.
TEST(Pool, LoopsInsideLoopsComplete) {
  std::atomic<int> inner{0};
  parallel_for(8, 8, [&](std::int64_t, unsigned) {
    parallel_for(50, 8, [&](std::int64_t, unsigned) { inner.fetch_add(1); });
  });
  EXPECT_EQ(inner.load(), 8 * 50);
}

// With four threads item 20 may throw before item 10, yet "10" must come back; with one thread the
// items run in turn.
TEST(Pool, TheLowestThrowingItemsExceptionComesBackAndNoItemStartsAfterIt) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> started{0};
    try {
      parallel_for(100000, threads, [&](std::int64_t i, unsigned) {
        started.fetch_add(1);
        if (i == 10 || i == 20) throw std::runtime_error(std::to_string(i));
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "10");
    }
    // Items already under way may still finish, so the exact count depends on timing; only a full
    // run is ruled out.
    EXPECT_LT(started.load(), 100000);
  }
}

TEST(ThreadCount, TheControlsCountOrTheAllowedCpus) {
  voxbox::control c;
  EXPECT_EQ(call_threads(nullptr), allowed_cpus());
  EXPECT_EQ(call_threads(&c), allowed_cpus());
  c.threads = 3;
  EXPECT_EQ(call_threads(&c), 3u);
  // Far above the limit, so the request is cut to most_threads.
  c.threads = 5000;
  EXPECT_EQ(call_threads(&c), most_threads);
  EXPECT_GE(allowed_cpus(), 1u);
}

#if defined(__linux__)
TEST(ThreadCount, AnAffinityMaskOfOneCpuAllowsOne) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first CPU of the current mask rather than CPU 0, which the process may not be
  // allowed to use.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Read under the narrow mask but checked only after the old one is back, so a wrong count
  // doesn't leave later tests on one CPU.
  const unsigned allowed = allowed_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(allowed, 1u);
}
#endif
