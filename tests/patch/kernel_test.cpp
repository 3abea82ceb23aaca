// The block grid and the three routines, called through the library and held
// to the slow references bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <new>

#include "patch/block_grid.h"
#include "patch/scatter_tiles.h"
#include "reference.h"
#include "voxbox/patch.h"

using namespace voxbox::detail;  // the internals under test

namespace {

using voxbox::block_grid;
using voxbox::detail::patch::block_start;

block_grid to_grid(const reference::grid &r) { return voxbox::make_block_grid(r.n, r.b, r.s); }

std::vector<double> random_values(std::size_t count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(count);
  for (double &x : v) x = u(rng);
  return v;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(BlockGrid, PositionCountsAndStarts) {
  constexpr int width = std::numeric_limits<std::size_t>::digits;
  const std::size_t big = std::size_t(1) << (width - 24);  // 2^40 in 64-bit builds
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  struct row {
    std::size_t n, b, s, p;
    std::vector<std::size_t> starts;
  };
  const row rows[] = {
      {5, 2, 2, 3, {0, 2, 3}},        // clamped last position
      {6, 2, 2, 3, {0, 2, 4}},        // step divides n - b
      {5, 5, 1, 1, {0}},              // block fills the dimension
      {5, 2, 10, 2, {0, 3}},          // step beyond n - b: first and last only
      {5, 1, 3, 3, {0, 3, 4}},        // gaps between blocks
      {4, 2, 1, 3, {0, 1, 2}},
      {1, 1, 1, 1, {0}},
      {big, 1, big / 2, 3, {0, big / 2, big - 1}},
      // The count's double rounds past the size type: its largest value.
      {max, 1, 1, max, {0, 1, 2}},
      {max, 1, 2, max / 2 + 1, {0, 2, 4}},
  };
  for (const row &r : rows) {
    EXPECT_EQ(voxbox::detail::patch::position_count(r.n, r.b, r.s), r.p) << r.n << " " << r.b << " " << r.s;
    const std::size_t n[3] = {r.n, 1, 1}, b[3] = {r.b, 1, 1}, s[3] = {r.s, 1, 1};
    const block_grid g = voxbox::make_block_grid(n, b, s);
    for (std::size_t k = 0; k < r.starts.size(); ++k) EXPECT_EQ(block_start(g, 0, k), r.starts[k]);
  }
}

TEST(BlockGrid, StartsAndCountsNeverWrap) {
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  const std::size_t n[3] = {10, 1, 1}, b[3] = {1, 1, 1}, s[3] = {max / 2 + 1, 1, 1};
  const block_grid g = voxbox::make_block_grid(n, b, s);
  EXPECT_EQ(block_start(g, 0, 2), 9u);  // 2 s wraps to 0 without the guard

  // 2^(w/2 - 1) positions in two dimensions and 8 in the third overflow the
  // size type (w bits); without the third they fit.
  constexpr int width = std::numeric_limits<std::size_t>::digits;
  const std::size_t h = std::size_t(1) << (width / 2 - 1);
  block_grid wide{{h, h, 1u << 3}, {1, 1, 1}, {1, 1, 1}, {h, h, 1u << 3}};
  std::size_t count = 0;
  EXPECT_FALSE(voxbox::block_count(wide, &count));
  EXPECT_FALSE(voxbox::element_count(wide, &count));
  wide.n[2] = wide.p[2] = 1;
  EXPECT_TRUE(voxbox::block_count(wide, &count));
  EXPECT_EQ(count, std::size_t(1) << (width - 2));
  // At least one position each, so a grid whose positions overflow has no count.
  const std::size_t huge_n[3] = {max, 2, 1}, ones[3] = {1, 1, 1};
  const block_grid huge = voxbox::make_block_grid(huge_n, ones, ones);
  EXPECT_EQ(huge.p[0], max);
  EXPECT_FALSE(voxbox::block_count(huge, &count));
  block_grid edge{{max, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  double out = -7.0;  // never reached: the counters cannot be had
  EXPECT_THROW(voxbox::patchtally(edge, &out), std::bad_alloc);
}

// Grids that exercise the clamped last position, gaps, whole-extent blocks,
// a single position and the 3-D case.
const reference::grid grids[] = {
    reference::make({5, 5}, {2, 2}, {2, 2}),     reference::make({7, 6}, {3, 2}),
    reference::make({9, 8}, {2, 3}, {4, 5}),      reference::make({5, 5}, {1, 1}, {3, 3}),
    reference::make({3, 7}, {3, 7}),              reference::make({1, 1}, {1, 1}),
    reference::make({6, 5, 4}, {2, 3, 2}, {3, 1, 2}), reference::make({4, 4, 4}, {2, 2, 2}),
    reference::make({5, 3, 7}, {1, 3, 4}, {2, 1, 100}), reference::make({12, 9}, {8, 3}, {3, 2}),
    reference::make({13, 6}, {11, 2}, {1, 3}),  // taller than the unrolled heights
};

TEST(PatchRoutines, ExtractionMatchesReference) {
  unsigned seed = 1;
  for (const reference::grid &r : grids) {
    const std::vector<double> x = random_values(reference::elements(r), seed++);
    std::vector<double> out(reference::length(r) * reference::count(r), -7.0);
    voxbox::patchgather(x.data(), to_grid(r), out.data());
    EXPECT_TRUE(same_bits(out, reference::gather(r, x))) << r.n[0] << "x" << r.n[1] << "x" << r.n[2];
  }
}

TEST(PatchRoutines, AccumulationMatchesReferenceOrderBitForBit) {
  unsigned seed = 100;
  for (const reference::grid &r : grids) {
    // Non-integer values: any other summation order would show in the bits.
    const std::vector<double> b = random_values(reference::length(r) * reference::count(r), seed++);
    std::vector<double> out(reference::elements(r), -7.0);  // every element is written
    voxbox::patchscatter(b.data(), to_grid(r), out.data());
    EXPECT_TRUE(same_bits(out, reference::scatter(r, b))) << r.n[0] << "x" << r.n[1] << "x" << r.n[2];
  }
}

// Tiles cut blocks anywhere: every shape, down to one line, gives the bits of
// the whole-array order.
TEST(PatchRoutines, AccumulationInTilesOfAnyShapeMatchesReference) {
  const std::size_t tiles[][2] = {{1, 1}, {2, 3}, {3, 1}, {1, 2}, {5, 2}, {100, 100}};
  unsigned seed = 200;
  for (const reference::grid &r : grids) {
    const std::vector<double> b = random_values(reference::length(r) * reference::count(r), seed++);
    const std::vector<double> expected = reference::scatter(r, b);
    for (const auto &t : tiles) {
      std::vector<double> out(reference::elements(r), -7.0);
      voxbox::detail::patch::scatter_tiled(b.data(), to_grid(r), out.data(), t[0], t[1]);
      EXPECT_TRUE(same_bits(out, expected))
          << r.n[0] << "x" << r.n[1] << "x" << r.n[2] << " in tiles of " << t[0] << "x" << t[1];
    }
  }
}

TEST(PatchRoutines, AccumulationAddsPositionsKxFirstNotInColumnOrder) {
  // 3 x 3, block 2 x 2, step 1: the four blocks all cover element (1, 1).
  // In position order (0,0), (0,1), (1,0), (1,1) the 1 is lost against 2^53
  // and the sum is 0; in column order (0,0), (1,0), (0,1), (1,1) it is 2.
  const reference::grid r = reference::make({3, 3}, {2, 2});
  const double big = 9007199254740992.0;  // 2^53
  std::vector<double> b(16, 0.0);
  b[0 * 4 + 3] = 1.0;   // column 0 = (0,0), element (1,1) at offset 3
  b[1 * 4 + 2] = 1.0;   // column 1 = (1,0), offset 2
  b[2 * 4 + 1] = big;   // column 2 = (0,1), offset 1
  b[3 * 4 + 0] = -big;  // column 3 = (1,1), offset 0
  std::vector<double> out(9);
  voxbox::patchscatter(b.data(), to_grid(r), out.data());
  EXPECT_EQ(out[4], 0.0);
}

TEST(PatchRoutines, SeparableCountMatchesBlockWalk) {
  for (const reference::grid &r : grids) {
    std::vector<double> out(reference::elements(r), -1.0);
    voxbox::patchtally(to_grid(r), out.data());
    EXPECT_TRUE(same_bits(out, reference::tally(r))) << r.n[0] << "x" << r.n[1] << "x" << r.n[2];
  }
}

}  // namespace
