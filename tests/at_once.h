// Two different calls made at once from two threads: each must give the bits
// it gives when the calls run one after the other. For the tests labelled
// "threads", which the ThreadSanitizer stage runs as well.
#ifndef VOXBOX_TESTS_AT_ONCE_H
#define VOXBOX_TESTS_AT_ONCE_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace at_once {

using call = std::function<std::vector<double>()>;

// Runs a on a new thread and b on this one, both released at the same moment
// so that they overlap.
inline void run(const std::function<void()> &a, const std::function<void()> &b) {
  std::atomic<int> waiting{2};
  auto start = [&waiting] {
    waiting.fetch_sub(1);
    while (waiting.load() > 0) std::this_thread::yield();
  };
  std::thread other([&] {
    start();
    a();
  });
  start();
  b();
  other.join();
}

inline bool same_bits(const std::vector<double> &x, const std::vector<double> &y) {
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

// a and b one after the other, then at once a few times over.
inline void expect_own_bits(const call &a, const call &b) {
  const std::vector<double> want_a = a(), want_b = b();
  ASSERT_FALSE(want_a.empty());
  ASSERT_FALSE(want_b.empty());
  ASSERT_FALSE(same_bits(want_a, want_b)) << "the two calls must differ to show a mix-up";
  for (int round = 0; round < 4; ++round) {
    std::vector<double> got_a, got_b;
    run([&] { got_a = a(); }, [&] { got_b = b(); });
    EXPECT_TRUE(same_bits(got_a, want_a)) << "round " << round;
    EXPECT_TRUE(same_bits(got_b, want_b)) << "round " << round;
  }
}

}  // namespace at_once

#endif
