// Block kernels: mirroring, the two distances, adding weighted blocks and
// storing block averages, on small volumes whose numbers can be checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "denoise_common/block_kernels.h"

using namespace voxbox::detail;  // the internals under test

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

// Blocks inside the volume for the unrolled half-sizes and the run-time
// one, both switch settings, added twice so that the buffer also holds
// earlier sums: every element in element order, (v*v)*w or v*w.
TEST(AddWeightedBlock, InsideBlocksOfEveryHalfSizeAddInElementOrder) {
  const int32_t nx = 11, ny = 10, nz = 9;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-50.0, 150.0);
  std::vector<double> vol(nx * ny * nz);
  for (double &v : vol) v = value(rng);
  for (int32_t f : {0, 1, 2, 3})
    for (bool rician : {false, true}) {
      const int32_t side = 2 * f + 1;
      const int32_t x = f + 1, y = f, z = nz - 1 - f;
      std::vector<double> want(side * side * side, 0.25), got(want);
      for (double w : {0.3, 1.7}) {
        add_weighted_block(vol.data(), x, y, z, f, got.data(), w, nx, ny, nz, rician);
        for (int32_t e = 0; e < side * side * side; ++e) {
          const double v = at(vol, x - f + e % side, y - f + e / side % side,
                              z - f + e / (side * side), nx, ny);
          want[e] = rician ? want[e] + (v * v) * w : want[e] + v * w;
        }
      }
      EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(double)), 0)
          << "f=" << f << " rician=" << rician;
    }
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
