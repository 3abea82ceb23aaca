// patchgather's parallel loop: any thread count gives the bits of one thread,
// through the kernel and through the module.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "embedded_host/embedded_host.h"
#include "patch/extract_patches.h"

namespace eh = embedded_host;

namespace {

void set_threads(int t) {
#ifdef _OPENMP
  omp_set_num_threads(t);
#else
  (void)t;
#endif
}

// Random values with NaN payloads, signed zeros and infinities: copies must
// keep every bit.
std::vector<double> random_bits(std::size_t count) {
  std::mt19937_64 rng(5);
  std::vector<double> v(count);
  for (double &x : v) {
    const std::uint64_t bits = rng();
    std::memcpy(&x, &bits, sizeof x);
  }
  v[0] = -0.0;
  v[1] = std::numeric_limits<double>::infinity();
  return v;
}

TEST(PatchGatherThreads, EveryThreadCountGivesTheSameBits) {
  const std::size_t n[3] = {37, 29, 6}, b[3] = {4, 3, 2}, s[3] = {1, 2, 3};
  const patch::block_grid g = patch::make_block_grid(n, b, s);
  const std::vector<double> x = random_bits(n[0] * n[1] * n[2]);
  std::size_t cols = 0;
  ASSERT_TRUE(patch::block_count(g, &cols));
  const std::size_t total = patch::block_length(g) * cols;

  eh::module m(eh::module_path("patchgather"));
  eh::array_ptr xa = eh::make_double({n[0], n[1], n[2]}, x);
  std::vector<double> first;
  for (int t = 1; t <= 4; ++t) {
    set_threads(t);
    std::vector<double> out(total);
    patch::extract_patches(x.data(), out.data(), g);
    const eh::call_result r = m.call(1, xa, eh::make_row({4, 3, 2}), eh::make_row({1, 2, 3}));
    ASSERT_FALSE(r.failed) << r.message;
    const std::vector<double> via_module = eh::values_of(r.outputs[0].get());
    ASSERT_EQ(via_module.size(), total);
    if (t == 1) first = out;
    EXPECT_EQ(std::memcmp(out.data(), first.data(), total * sizeof(double)), 0) << t << " threads";
    EXPECT_EQ(std::memcmp(via_module.data(), first.data(), total * sizeof(double)), 0) << t << " threads";
  }
  set_threads(1);
}

}  // namespace
