// The kernels only voldenoise runs: the bias-corrected store, the side-by-side
// distances and the preselection, on small fixtures whose numbers can be
// checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/cpu.h"
#include "voldenoise/bias_corrected_store.h"
#include "voldenoise/block_batch.h"
#include "voldenoise/preselect.h"
#include "denoise_common/block_kernels.h"

using namespace voxbox::detail;  // the internals under test

namespace {

// A volume whose voxel values are distinct and irregular.
std::vector<double> ramp(int32_t nx, int32_t ny, int32_t nz) {
  std::vector<double> v(static_cast<std::size_t>(nx) * ny * nz);
  for (std::size_t p = 0; p < v.size(); ++p) v[p] = std::sin(0.7 * p + 0.3) * 10 + 0.01 * p;
  return v;
}

}  // namespace

TEST(StoreBlockAverageCorrected, RemovesTheBiasOnlyWithTheSwitchOn) {
  // One voxel, f = 0: buffer / W - bias decides between sqrt and 0.
  struct row {
    double buffer, weight, bias;
    bool rician;
    double expected;
  };
  const row rows[] = {
      {50, 2, 9, false, 25},            // off: plain average, bias ignored
      {50, 2, 9, true, 4},              // sqrt(25 - 9)
      {50, 2, 25, true, 0},             // exactly the bias: 0
      {50, 2, 30, true, 0},             // below the bias: 0, still counted
      {NAN, 1, 0, true, 0},             // not a number: 0
  };
  for (const row &r : rows) {
    double sum = 0.5, cover = 0;
    store_block_average_corrected(&sum, &cover, 0, 0, 0, 0, &r.buffer, r.weight, 1, 1, 1,
                                  r.bias, r.rician);
    EXPECT_EQ(sum, 0.5 + r.expected) << r.buffer << " " << r.bias;
    EXPECT_EQ(cover, 1.0);
  }
  // With the switch off it is store_block_average, edges included.
  std::vector<double> buffer(27, 3.0), a(8, 0.0), ca(8, 0.0), b(8, 0.0), cb(8, 0.0);
  store_block_average(a.data(), ca.data(), 0, 1, 0, 1, buffer.data(), 7.0, 2, 2, 2);
  store_block_average_corrected(b.data(), cb.data(), 0, 1, 0, 1, buffer.data(), 7.0, 2, 2, 2,
                                100.0, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ca, cb);
}

TEST(BlockDistancesInside, SideBySideGivesBlockDistanceBits) {
  const int32_t nx = 12, ny = 11, nz = 10;
  const std::vector<double> v = ramp(nx, ny, nz);
  auto p = [&](int32_t x, int32_t y, int32_t z) -> std::ptrdiff_t { return x + nx * (y + ny * z); };
  for (int32_t f : {0, 1, 2, 3}) {
    // Seven candidates: one group of four side by side and three alone.
    const int32_t c[7][3] = {{4, 4, 4}, {5, 4, 4}, {3, 5, 6}, {6, 6, 5}, {3, 3, 3}, {4, 6, 4}, {5, 5, 5}};
    std::vector<std::ptrdiff_t> idx;
    for (const auto &q : c) idx.push_back(p(q[0], q[1], q[2]));
    std::vector<double> d(7, -1);
    block_distances_inside(v.data(), p(5, 5, 5), idx.data(), 7, f, nx, ny, d.data());
    for (int m = 0; m < 7; ++m)
      EXPECT_EQ(d[m], block_distance(v.data(), 5, 5, 5, c[m][0], c[m][1], c[m][2], f, nx, ny, nz))
          << "f " << f << " candidate " << m;
  }
}

TEST(Preselection, BothPathsAcceptTheSameCandidatesWithStrictBounds) {
  // Centre mean 19, variance 4. Ratios at, just inside and just outside every
  // bound, non-positive and non-finite statistics.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> mean = {20,  19.5, 19,   18.5,        1e-5, 2e-5, 0,   -19, NAN,
                                    inf, 19,   19,   19,          19,   19,   19,  19,  19.999999,
                                    19 / 1.0526315789473684};
  const std::vector<double> variance = {4, 4,   4,   4, 1,   1,   4,   4,   4,   4,
                                        8, 7.9, 2.1, 2, NAN, 1e-5, inf, 0,  4};
  ASSERT_EQ(mean.size(), variance.size());
  const preselection p{19, 4};
  std::vector<int32_t> expected;
  for (int32_t q = 0; q < static_cast<int32_t>(mean.size()); ++q) {
    const double rm = 19 / mean[q], rv = 4 / variance[q];
    if (mean[q] > 1e-5 && variance[q] > 1e-5 && 0.95 < rm && rm < 1 / 0.95 && 0.5 < rv &&
        rv < 1 / 0.5)
      expected.push_back(q);
  }
  EXPECT_EQ(expected.front(), 1);  // 19/20 = 0.95 exactly is out, 19/19.5 in
  for (bool plain : {true, false}) {
    voxbox::detail::cpu::force_plain(plain);
    const preselect_fn fn = pick_preselect_row();
    for (int32_t len : {static_cast<int32_t>(mean.size()), 3, 0}) {
      std::vector<int32_t> got(mean.size(), -1);
      got.resize(fn(mean.data(), variance.data(), len, p, got.data()));
      std::vector<int32_t> want;
      for (int32_t q : expected)
        if (q < len) want.push_back(q);
      EXPECT_EQ(got, want) << len;
    }
  }
  voxbox::detail::cpu::force_plain(false);
}
