// Block kernels: mirroring, the two distances, adding weighted blocks and
// storing block averages, on small volumes whose numbers can be checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "denoise/block_batch.h"
#include "denoise/block_kernels.h"
#include "denoise/preselect.h"

namespace {

// A volume whose voxel values are distinct and irregular.
std::vector<double> ramp(int32_t nx, int32_t ny, int32_t nz) {
  std::vector<double> v(static_cast<std::size_t>(nx) * ny * nz);
  for (std::size_t p = 0; p < v.size(); ++p) v[p] = std::sin(0.7 * p + 0.3) * 10 + 0.01 * p;
  return v;
}

double at(const std::vector<double> &v, int32_t x, int32_t y, int32_t z, int32_t nx,
          int32_t ny) {
  return v[x + nx * (y + ny * z)];
}

// block_distance written out from its definition, mirroring every coordinate.
double reference_distance(const std::vector<double> &v, int32_t x, int32_t y, int32_t z,
                          int32_t x2, int32_t y2, int32_t z2, int32_t f, int32_t nx,
                          int32_t ny, int32_t nz) {
  double sum = 0;
  for (int32_t k = -f; k <= f; ++k)
    for (int32_t j = -f; j <= f; ++j)
      for (int32_t i = -f; i <= f; ++i) {
        const double d = at(v, mirror_index(x + i, nx), mirror_index(y + j, ny),
                            mirror_index(z + k, nz), nx, ny) -
                         at(v, mirror_index(x2 + i, nx), mirror_index(y2 + j, ny),
                            mirror_index(z2 + k, nz), nx, ny);
        sum = sum + d * d;
      }
  const int32_t w = 2 * f + 1;
  return sum / (w * w * w);
}

}  // namespace

TEST(MirrorIndex, FoldsBothEdgesAndKeepsFoldingBeyondOneReflection) {
  struct row {
    int32_t t, n, expected;
  };
  const row rows[] = {
      {-2, 5, 2}, {-1, 5, 1}, {0, 5, 0}, {4, 5, 4}, {5, 5, 4}, {6, 5, 3}, {9, 5, 0},
      {-4, 5, 4}, {-1, 1, 0}, {1, 1, 0},
      // beyond 1-2n .. 2n-1: the same two steps again (period 2n-1, even)
      {10, 5, 1}, {-5, 5, 4}, {-9, 5, 0}, {7, 3, 2}, {8, 3, 2}, {-3, 3, 2}, {-2, 1, 0}, {5, 1, 0},
      {650, 1, 0}, {-646, 2, 1},
  };
  for (const row &r : rows) EXPECT_EQ(mirror_index(r.t, r.n), r.expected) << r.t << " " << r.n;
}

TEST(BlockDistance, MatchesTheMirroredDefinitionInsideAndAtTheEdges) {
  const int32_t nx = 7, ny = 6, nz = 5;
  const std::vector<double> v = ramp(nx, ny, nz);
  struct pair {
    int32_t x, y, z, x2, y2, z2, f;
  };
  const pair pairs[] = {
      {3, 3, 2, 2, 2, 2, 1},  // both blocks inside: the path without mirroring
      {0, 3, 2, 3, 3, 2, 1},  // x = 0 reads x = 1 for the offset -1
      {6, 5, 4, 3, 2, 2, 1},  // high corner
      {0, 0, 0, 6, 5, 4, 2},
      {3, 2, 2, 4, 3, 1, 0},  // f = 0: one voxel
      {2, 2, 2, 3, 3, 3, 6},  // a block larger than every extent
  };
  for (const pair &q : pairs) {
    const double d = block_distance(v.data(), q.x, q.y, q.z, q.x2, q.y2, q.z2, q.f, nx, ny, nz);
    EXPECT_EQ(d, reference_distance(v, q.x, q.y, q.z, q.x2, q.y2, q.z2, q.f, nx, ny, nz));
    EXPECT_EQ(block_distance(v.data(), q.x, q.y, q.z, q.x, q.y, q.z, q.f, nx, ny, nz), 0.0);
  }
  const double a = at(v, 3, 2, 2, nx, ny), b = at(v, 4, 3, 1, nx, ny);
  EXPECT_EQ(block_distance(v.data(), 3, 2, 2, 4, 3, 1, 0, nx, ny, nz), (a - b) * (a - b));
}

TEST(BlockDistance, EdgeCentreReadsMirroredVoxels) {
  // A 3x1x1 row: the block of x = 0 (f = 1) is (v1, v0, v1), that of x = 1 is
  // (v0, v1, v2); y and z mirror onto the row itself.
  const std::vector<double> v = {1, 4, 10};
  const double row = (4 - 1) * (4 - 1) + (1 - 4) * (1 - 4) + (4 - 10) * (4 - 10);
  EXPECT_EQ(block_distance(v.data(), 0, 0, 0, 1, 0, 0, 1, 3, 1, 1), 9 * row / 27);
}

TEST(CenteredBlockDistance, ComparesDeviationsFromTheLocalMean) {
  const int32_t nx = 5, ny = 4, nz = 3;
  const std::vector<double> v = ramp(nx, ny, nz);
  std::vector<double> mean(v.size()), shifted(v.size());
  for (std::size_t p = 0; p < v.size(); ++p) mean[p] = 0.5 * p;
  for (std::size_t p = 0; p < v.size(); ++p) shifted[p] = v[p] - mean[p];
  const std::vector<double> zero(v.size(), 0.0);
  for (int32_t f : {0, 1, 2}) {
    EXPECT_EQ(centered_block_distance(v.data(), mean.data(), 0, 1, 2, 3, 2, 1, f, nx, ny, nz),
              block_distance(shifted.data(), 0, 1, 2, 3, 2, 1, f, nx, ny, nz));
    EXPECT_EQ(centered_block_distance(v.data(), zero.data(), 2, 1, 1, 3, 2, 1, f, nx, ny, nz),
              block_distance(v.data(), 2, 1, 1, 3, 2, 1, f, nx, ny, nz));
  }
}

TEST(AddWeightedBlock, OutsidePositionsTakeTheCentreValue) {
  // 3x2x1 volume, f = 1 around (0, 0, 0): of the 27 positions only x in {0,1},
  // y in {0,1}, z = 0 lie inside.
  const std::vector<double> v = {1, 2, 3, 4, 5, 6};
  for (bool rician : {false, true}) {
    std::vector<double> buffer(27, 0.5);
    add_weighted_block(v.data(), 0, 0, 0, 1, buffer.data(), 2.0, 3, 2, 1, rician);
    for (int32_t e = 0; e < 27; ++e) {
      const int32_t i = e % 3 - 1, j = e / 3 % 3 - 1, k = e / 9 - 1;
      const bool inside = k == 0 && i >= 0 && j >= 0;
      const double value = inside ? v[i + 3 * j] : 1.0;
      const double added = rician ? (value * value) * 2.0 : value * 2.0;
      EXPECT_EQ(buffer[e], 0.5 + added) << e << " rician " << rician;
    }
  }
}

TEST(AddWeightedBlock, InsideBlockAddsInElementOrder) {
  const int32_t nx = 5, ny = 5, nz = 5;
  const std::vector<double> v = ramp(nx, ny, nz);
  std::vector<double> buffer(27, 0.0);
  add_weighted_block(v.data(), 2, 2, 2, 1, buffer.data(), 0.25, nx, ny, nz, false);
  add_weighted_block(v.data(), 3, 1, 2, 1, buffer.data(), 0.0, nx, ny, nz, false);
  for (int32_t e = 0; e < 27; ++e)
    EXPECT_EQ(buffer[e], at(v, 1 + e % 3, 1 + e / 3 % 3, 1 + e / 9, nx, ny) * 0.25 + 0.0);
}

TEST(StoreBlockAverage, SkipsOutsidePositionsButCountsTheirElements) {
  // 2x2x2 volume, f = 1 around the corner (1, 1, 1): positions with an offset
  // of +1 in any axis are outside; the element number still advances.
  std::vector<double> buffer(27);
  for (int32_t e = 0; e < 27; ++e) buffer[e] = e;
  std::vector<double> sum(8, 1.0), cover(8, 2.0);
  store_block_average(sum.data(), cover.data(), 1, 1, 1, 1, buffer.data(), 4.0, 2, 2, 2);
  for (int32_t p = 0; p < 8; ++p) {
    const int32_t x = p % 2, y = p / 2 % 2, z = p / 4;
    const int32_t e = x + 3 * (y + 3 * z);  // offsets -1 and 0 are elements 0 and 1
    EXPECT_EQ(sum[p], 1.0 + e / 4.0) << p;
    EXPECT_EQ(cover[p], 3.0) << p;
  }
}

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

TEST(SearchWindow, KeepsOffsetsInsideTheExtent) {
  struct row {
    int32_t c, v, n, low, high;
  };
  const row rows[] = {{0, 3, 10, 0, 3}, {5, 3, 10, -3, 3}, {9, 3, 10, -3, 0},
                      {2, 0, 10, 0, 0}, {1, 50, 4, -1, 2}};
  for (const row &r : rows) {
    EXPECT_EQ(search_low(r.c, r.v), r.low);
    EXPECT_EQ(search_high(r.c, r.v, r.n), r.high);
  }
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
  preselection p{19, 4, 1 / 0.95, 1 / 0.5};
  std::vector<int32_t> expected;
  for (int32_t q = 0; q < static_cast<int32_t>(mean.size()); ++q) {
    const double rm = 19 / mean[q], rv = 4 / variance[q];
    if (mean[q] > 1e-5 && variance[q] > 1e-5 && 0.95 < rm && rm < 1 / 0.95 && 0.5 < rv &&
        rv < 1 / 0.5)
      expected.push_back(q);
  }
  EXPECT_EQ(expected.front(), 1);  // 19/20 = 0.95 exactly is out, 19/19.5 in
  for (preselect_fn fn : {preselect_row_plain, pick_preselect_row()}) {
    for (int32_t len : {static_cast<int32_t>(mean.size()), 3, 0}) {
      std::vector<int32_t> got(mean.size(), -1);
      got.resize(fn(mean.data(), variance.data(), len, p, got.data()));
      std::vector<int32_t> want;
      for (int32_t q : expected)
        if (q < len) want.push_back(q);
      EXPECT_EQ(got, want) << len;
    }
  }
}
