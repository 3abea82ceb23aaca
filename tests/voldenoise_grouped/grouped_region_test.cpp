// voldenoise_grouped served region by region: every box, cut from a region
// with exactly the margin or more, gets the whole call's bits on every
// thread count, and so does a volume assembled from tiles; regions that do
// not hold their box and margin are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/voldenoise_grouped/grouped_volumes.h"
#include "voxbox/grouped.h"

using namespace grouped_test;

namespace {

struct region_case {
  int32_t nx, ny, nz;
  voxbox::voldenoise_grouped_params params;
};

const region_case cases[] = {
    {19, 17, 23, params(6, false, 4, 2, 3, 16)},  // the defaults; two slabs
    {19, 17, 23, params(4, true, 4, 2, 3, 16)},   // Rician
    {13, 11, 29, params(6, false, 2, 1, 1, 8)},   // step 1, a small search, seven slabs
    {13, 11, 29, params(6, true, 3, 3, 1, 5)},    // step = block
    {13, 3, 26, params(6, false, 5, 2, 2, 9)},    // a block longer than the y extent
    {9, 8, 20, params(6, false, 3, 2, 0, 4)},     // no search
    {7, 6, 9, params(6, true, 3, 2, INT32_MAX, 1 << 30)},  // the whole volume searched
};

struct test_volume {
  int32_t nx, ny, nz;
  volume_pair v;
};

// The region of the whole volume from (x0, y0, z0) to (x1, y1, z1), end
// excluded: its data and pilot copied out.
struct cut {
  std::vector<double> data, pilot;
  voxbox::volume_region region;
};
cut cut_region(const test_volume &t, const int64_t lo[3], const int64_t hi[3]) {
  cut c;
  for (int64_t z = lo[2]; z < hi[2]; ++z)
    for (int64_t y = lo[1]; y < hi[1]; ++y)
      for (int64_t x = lo[0]; x < hi[0]; ++x) {
        const std::size_t p = static_cast<std::size_t>(x + t.nx * (y + t.ny * z));
        c.data.push_back(t.v.data[p]);
        c.pilot.push_back(t.v.pilot[p]);
      }
  c.region = {{c.data.data(), int32_t(hi[0] - lo[0]), int32_t(hi[1] - lo[1]), int32_t(hi[2] - lo[2])},
              int32_t(lo[0]), int32_t(lo[1]), int32_t(lo[2]), t.nx, t.ny, t.nz};
  return c;
}

// The box served from a region with `extra` voxels beyond the margin,
// clipped to the whole volume.
std::vector<double> serve(const test_volume &t, const voxbox::voldenoise_grouped_params &p,
                          const voxbox::volume_box &b, int64_t extra, unsigned threads) {
  const int64_t m = voxbox::voldenoise_grouped_margin(p) + extra;
  const int64_t first[3] = {b.x, b.y, b.z}, count[3] = {b.nx, b.ny, b.nz}, n[3] = {t.nx, t.ny, t.nz};
  int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max<int64_t>(0, first[a] - m);
    hi[a] = std::min<int64_t>(n[a], first[a] + count[a] + m);
  }
  const cut c = cut_region(t, lo, hi);
  std::vector<double> out(static_cast<std::size_t>(b.nx) * b.ny * b.nz, -1.0);
  voxbox::control control;
  control.threads = threads;
  voxbox::voldenoise_grouped_region(c.region, b, c.pilot.data(), p, out.data(), &control);
  return out;
}

// The whole call's voxels of the box.
std::vector<double> crop(const test_volume &t, const std::vector<double> &whole, const voxbox::volume_box &b) {
  std::vector<double> out;
  for (int32_t z = b.z; z < b.z + b.nz; ++z)
    for (int32_t y = b.y; y < b.y + b.ny; ++y)
      for (int32_t x = b.x; x < b.x + b.nx; ++x)
        out.push_back(whole[static_cast<std::size_t>(x + t.nx * (y + std::size_t(t.ny) * z))]);
  return out;
}

// Boxes at the faces, the corners and inside, one voxel, lines, the whole.
std::vector<voxbox::volume_box> boxes(int32_t nx, int32_t ny, int32_t nz) {
  return {{0, 0, 0, nx, ny, nz},
          {0, 0, 0, 1, 1, 1},
          {nx - 1, ny - 1, nz - 1, 1, 1, 1},
          {nx / 2, ny / 2, nz / 2, 1, 1, 1},
          {nx / 4, ny / 4, nz / 4, nx / 3 + 1, ny / 3 + 1, nz / 3 + 1},
          {0, 0, nz - 3, nx, ny, 3},
          {0, ny / 3, nz / 3, 2, ny / 3 + 1, 4},
          {nx - 3, 0, 1, 3, ny, nz - 2},
          {0, ny - 1, nz / 2, nx, 1, 1}};
}

std::string name(const region_case &c) {
  const auto &p = c.params;
  return std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) + " block " +
         std::to_string(p.block_size) + " step " + std::to_string(p.step) + " r " +
         std::to_string(p.search_radius) + " K " + std::to_string(p.group_size) + (p.rician ? " rician" : "");
}

TEST(VoldenoiseGroupedRegion, BoxesGetTheWholeCallsBits) {
  for (const region_case &c : cases) {
    SCOPED_TRACE(name(c));
    const test_volume t{c.nx, c.ny, c.nz, make_volumes(c.nx, c.ny, c.nz, 12)};
    std::vector<double> whole(t.v.data.size());
    voxbox::voldenoise_grouped({t.v.data.data(), c.nx, c.ny, c.nz}, t.v.pilot.data(), c.params, whole.data());
    // The exact margin on many threads, a larger region on one.
    const struct {
      int64_t extra;
      unsigned threads;
    } runs[] = {{0, 17}, {3, 1}};
    for (const voxbox::volume_box &b : boxes(c.nx, c.ny, c.nz))
      for (const auto &run : runs)
        EXPECT_EQ(difference(serve(t, c.params, b, run.extra, run.threads), crop(t, whole, b)), "")
            << "box " << b.x << "," << b.y << "," << b.z << " " << b.nx << "x" << b.ny << "x" << b.nz
            << " margin + " << run.extra << ", " << run.threads << " threads";
  }
}

TEST(VoldenoiseGroupedRegion, TilesAssembleTheWholeCall) {
  for (const region_case &c : {cases[0], cases[3]}) {
    SCOPED_TRACE(name(c));
    const test_volume t{c.nx, c.ny, c.nz, make_volumes(c.nx, c.ny, c.nz, 12)};
    std::vector<double> whole(t.v.data.size()), tiled(t.v.data.size(), -1.0);
    voxbox::voldenoise_grouped({t.v.data.data(), c.nx, c.ny, c.nz}, t.v.pilot.data(), c.params, whole.data());
    for (int32_t z = 0; z < c.nz; z += 12)
      for (int32_t y = 0; y < c.ny; y += 9)
        for (int32_t x = 0; x < c.nx; x += 10) {
          const voxbox::volume_box b{x, y, z, std::min(10, c.nx - x), std::min(9, c.ny - y), std::min(12, c.nz - z)};
          const std::vector<double> piece = serve(t, c.params, b, 0, 3);
          std::size_t q = 0;
          for (int32_t k = 0; k < b.nz; ++k)
            for (int32_t j = 0; j < b.ny; ++j)
              for (int32_t i = 0; i < b.nx; ++i)
                tiled[static_cast<std::size_t>(x + i + c.nx * (y + j + std::size_t(c.ny) * (z + k)))] = piece[q++];
        }
    EXPECT_EQ(difference(tiled, whole), "");
  }
}

TEST(VoldenoiseGroupedRegion, MarginCoversTheGroupsThatReachTheBox) {
  EXPECT_EQ(voxbox::voldenoise_grouped_margin(params(1, false, 4, 2, 3, 16)), 9);
  EXPECT_EQ(voxbox::voldenoise_grouped_margin(params(1, false, 1, 1, 0, 1)), 0);
  EXPECT_EQ(voxbox::voldenoise_grouped_margin(params(1, false, 2, 1, INT32_MAX, 1)), 2 * int64_t(INT32_MAX) + 1);
}

// A 12^3 volume, margin 3 (block 2, radius 1), the box 5..6 on every axis:
// the region 2..9 holds it exactly.
TEST(VoldenoiseGroupedRegion, RegionsThatDoNotHoldTheBoxAndMarginAreRefused) {
  const voxbox::voldenoise_grouped_params p = params(6, false, 2, 1, 1, 4);
  const std::vector<double> voxels(12 * 12 * 12, 1.0);
  const double *d = voxels.data();
  const voxbox::volume_box box{5, 5, 5, 2, 2, 2};
  const voxbox::volume_region fits{{d, 8, 8, 8}, 2, 2, 2, 12, 12, 12};
  std::vector<double> out(8);
  voxbox::voldenoise_grouped_region(fits, box, d, p, out.data());
  struct bad {
    voxbox::volume_region region;
    voxbox::volume_box box;
    const double *pilot;
  };
  const bad refused[] = {
      {{{d, 8, 8, 8}, 3, 2, 2, 12, 12, 12}, box, d},           // the margin short below
      {{{d, 8, 8, 7}, 2, 2, 2, 12, 12, 12}, box, d},           // and above
      {{{d, 8, 8, 8}, 2, 2, 2, 12, 12, 12}, {9, 5, 5, 2, 2, 2}, d},  // the box beyond the region
      {{{d, 8, 8, 8}, 2, 2, 6, 12, 12, 12}, box, d},           // the region beyond the volume
      {{{d, 8, 8, 8}, -1, 2, 2, 12, 12, 12}, box, d},          // before it
      {{{d, 8, -1, 8}, 2, 2, 2, 12, 12, 12}, box, d},          // a negative extent
      {fits, {5, 5, 5, 2, -2, 2}, d},                          // a negative box
      {fits, box, nullptr},                                    // no pilot
  };
  for (const bad &b : refused)
    EXPECT_THROW(voxbox::voldenoise_grouped_region(b.region, b.box, b.pilot, p, out.data()),
                 std::invalid_argument)
        << b.region.x << "," << b.region.y << "," << b.region.z << " box " << b.box.x << " pilot " << b.pilot;
  // An empty box writes nothing; bad parameters are refused before the region is read.
  double untouched = -1;
  voxbox::voldenoise_grouped_region(fits, {5, 5, 5, 0, 2, 2}, d, p, &untouched);
  EXPECT_EQ(untouched, -1);
  EXPECT_THROW(voxbox::voldenoise_grouped_region(fits, box, d, params(6, false, 2, 3, 1, 4), out.data()),
               std::invalid_argument);
}

}  // namespace
