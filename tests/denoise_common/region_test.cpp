// Regions of a volume: tiled into boxes of any size, each served by its box
// and halo alone, the two denoisers give every voxel the bits of the whole
// call; and the centres a region plans to visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "denoise_common/region_plan.h"
#include "voxbox/denoise.h"

using namespace voxbox::detail;  // the internals under test

namespace {

struct volume {
  int32_t nx, ny, nz;
  std::vector<double> v;
  double at(int32_t x, int32_t y, int32_t z) const {
    return v[x + static_cast<std::size_t>(nx) * (y + static_cast<std::size_t>(ny) * z)];
  }
};

// Two tissues, a dark background corner and deterministic noise, so that
// centres search, skip and (Rician) leave parts of the noise map empty.
volume test_volume(int32_t nx, int32_t ny, int32_t nz) {
  volume c{nx, ny, nz, std::vector<double>(static_cast<std::size_t>(nx) * ny * nz)};
  uint32_t s = 12345;
  std::size_t p = 0;
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t y = 0; y < ny; ++y)
      for (int32_t x = 0; x < nx; ++x, ++p) {
        s = s * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 12;
        const double tissue = x + y < 6 ? 0.5 : (x < nx / 2 ? 40 : 70);
        c.v[p] = std::abs(tissue + noise);
      }
  return c;
}

// Runs `serve(region, box, out)` on every box of a tiling with box extents
// (bx, by, bz), each region cut from the volume with the halo, its x and y
// origin moved down to even; returns the assembled volume.
template <class Serve>
std::vector<double> tiled(const volume &c, int32_t bx, int32_t by, int32_t bz, int64_t halo,
                          Serve serve) {
  std::vector<double> out(c.v.size());
  auto lo = [&](int32_t first, bool even) {
    int64_t l = std::max<int64_t>(0, first - halo);
    return static_cast<int32_t>(even ? l - (l & 1) : l);
  };
  auto hi = [&](int32_t end, int32_t n) { return static_cast<int32_t>(std::min<int64_t>(n, end + halo)); };
  for (int32_t z = 0; z < c.nz; z += bz)
    for (int32_t y = 0; y < c.ny; y += by)
      for (int32_t x = 0; x < c.nx; x += bx) {
        const voxbox::volume_box box{x, y, z, std::min(bx, c.nx - x), std::min(by, c.ny - y),
                                     std::min(bz, c.nz - z)};
        const int32_t x0 = lo(x, true), y0 = lo(y, true), z0 = lo(z, false);
        const int32_t x1 = hi(x + box.nx, c.nx), y1 = hi(y + box.ny, c.ny),
                      z1 = hi(z + box.nz, c.nz);
        std::vector<double> part;
        for (int32_t k = z0; k < z1; ++k)
          for (int32_t j = y0; j < y1; ++j)
            for (int32_t i = x0; i < x1; ++i) part.push_back(c.at(i, j, k));
        const voxbox::volume_region region{
            {part.data(), x1 - x0, y1 - y0, z1 - z0}, x0, y0, z0, c.nx, c.ny, c.nz};
        std::vector<double> piece(static_cast<std::size_t>(box.nx) * box.ny * box.nz);
        serve(region, box, piece.data());
        std::size_t q = 0;
        for (int32_t k = 0; k < box.nz; ++k)
          for (int32_t j = 0; j < box.ny; ++j)
            for (int32_t i = 0; i < box.nx; ++i, ++q)
              out[(x + i) + static_cast<std::size_t>(c.nx) * ((y + j) + static_cast<std::size_t>(c.ny) * (z + k))] = piece[q];
      }
  return out;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct tiling {
  int32_t bx, by, bz;
};
// Boxes cutting through slabs (8 over 17 slices) and blocks; one slice; one voxel wide.
const tiling tilings[] = {{7, 5, 3}, {21, 19, 1}, {4, 19, 17}, {1, 6, 5}, {21, 19, 17}};

TEST(Regions, VoldenoiseTilesGiveTheWholeCallsBits) {
  const volume c = test_volume(21, 19, 17);
  for (const voxbox::voldenoise_params p :
       {voxbox::voldenoise_params{2, 1, 6.0, false}, voxbox::voldenoise_params{1, 2, 9.0, true},
        voxbox::voldenoise_params{3, 0, 6.0, false}}) {
    std::vector<double> whole(c.v.size());
    voxbox::voldenoise({c.v.data(), c.nx, c.ny, c.nz}, p, whole.data());
    for (const tiling t : tilings) {
      const auto out = tiled(c, t.bx, t.by, t.bz, voxbox::voldenoise_halo(p),
                             [&](const voxbox::volume_region &r, const voxbox::volume_box &b,
                                 double *o) { voxbox::voldenoise_region(r, b, p, o); });
      EXPECT_TRUE(same_bits(out, whole)) << p.search_radius << p.block_radius << " boxes "
                                         << t.bx << "x" << t.by << "x" << t.bz;
    }
  }
}

TEST(Regions, VoldenoiseLocalTilesGiveTheWholeCallsBits) {
  const volume c = test_volume(21, 19, 17);
  double top = 0;
  for (double x : c.v) top = std::max(top, x);
  for (const voxbox::voldenoise_local_params p :
       {voxbox::voldenoise_local_params{2, 1, false}, voxbox::voldenoise_local_params{2, 1, true},
        voxbox::voldenoise_local_params{1, 2, true}}) {
    std::vector<double> whole(c.v.size());
    voxbox::voldenoise_local({c.v.data(), c.nx, c.ny, c.nz}, p, whole.data());
    for (const tiling t : tilings) {
      const auto out = tiled(
          c, t.bx, t.by, t.bz, voxbox::voldenoise_local_halo(p),
          [&](const voxbox::volume_region &r, const voxbox::volume_box &b, double *o) {
            voxbox::voldenoise_local_region(r, b, p, top, o);
          });
      EXPECT_TRUE(same_bits(out, whole)) << p.search_radius << p.block_radius << p.rician
                                         << " boxes " << t.bx << "x" << t.by << "x" << t.bz;
    }
  }
}

TEST(Regions, VoldenoiseLocalNoiseTilesGiveTheWholeCallsMap) {
  // A corner of zeros wider than the blocks: voxels there get no estimate.
  volume c = test_volume(21, 19, 17);
  auto at = [&](int32_t x, int32_t y, int32_t z) {
    return x + static_cast<std::size_t>(c.nx) * (y + static_cast<std::size_t>(c.ny) * z);
  };
  for (int32_t z = 0; z < c.nz; ++z)
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 7; ++x) c.v[at(x, y, z)] = 0;
  double top = 0;
  for (double x : c.v) top = std::max(top, x);
  for (const voxbox::voldenoise_local_params p :
       {voxbox::voldenoise_local_params{2, 1, true}, voxbox::voldenoise_local_params{1, 2, true},
        voxbox::voldenoise_local_params{2, 1, false}}) {
    std::vector<double> plain(c.v.size()), whole(c.v.size()), noise(c.v.size());
    voxbox::voldenoise_local({c.v.data(), c.nx, c.ny, c.nz}, p, plain.data());
    voxbox::voldenoise_local_with_noise({c.v.data(), c.nx, c.ny, c.nz}, p, whole.data(), noise.data());
    EXPECT_TRUE(same_bits(whole, plain)) << "the noise map changed the result";
    const auto zeros = std::count(noise.begin(), noise.end(), 0.0);
    if (!p.rician) {  // no map is estimated
      EXPECT_EQ(zeros, static_cast<std::ptrdiff_t>(noise.size()));
      continue;
    }
    // Both kinds of voxel: with an estimate and without.
    EXPECT_TRUE(zeros > 0 && zeros < static_cast<std::ptrdiff_t>(noise.size()));
    for (const tiling t : tilings) {
      std::vector<double> tiled_noise(c.v.size());
      const auto out = tiled(
          c, t.bx, t.by, t.bz, voxbox::voldenoise_local_halo(p),
          [&](const voxbox::volume_region &r, const voxbox::volume_box &b, double *o) {
            std::vector<double> n(static_cast<std::size_t>(b.nx) * b.ny * b.nz);
            voxbox::voldenoise_local_region_with_noise(r, b, p, top, o, n.data());
            std::size_t q = 0;
            for (int32_t k = 0; k < b.nz; ++k)
              for (int32_t j = 0; j < b.ny; ++j)
                for (int32_t i = 0; i < b.nx; ++i) tiled_noise[at(b.x + i, b.y + j, b.z + k)] = n[q++];
          });
      const std::string what = std::to_string(p.search_radius) + std::to_string(p.block_radius) +
                               " boxes " + std::to_string(t.bx) + "x" + std::to_string(t.by) +
                               "x" + std::to_string(t.bz);
      EXPECT_TRUE(same_bits(out, whole)) << what;
      EXPECT_TRUE(same_bits(tiled_noise, noise)) << what;
    }
  }
}

TEST(Regions, PlanVisitsTheCentresWithinReachInTheWholeVolumesSlabs) {
  // 17 slices: slabs start at 0, 2, 4, 6, 8, 10, 12, 14; a box of slices 5..6
  // in a region from slice 2, reach 1: centre slices 4 (slab 4..5), 6 (6..7).
  const double none = 0;
  const voxbox::volume_region region{{&none, 12, 12, 8}, 2, 4, 2, 21, 19, 17};
  const region_plan plan = plan_region(region, {5, 7, 5, 2, 3, 2}, 1);
  EXPECT_EQ(plan.x_first, 2);  // whole x 4 .. 7: centres 4, 6
  EXPECT_EQ(plan.x_end, 6);
  EXPECT_EQ(plan.y_first, 2);  // whole y 6 .. 10: centres 6, 8, 10
  EXPECT_EQ(plan.y_end, 7);
  ASSERT_EQ(plan.slabs.size(), 2u);
  EXPECT_EQ(plan.slabs[0].first, 2);
  EXPECT_EQ(plan.slabs[0].count, 2);
  EXPECT_EQ(plan.slabs[1].first, 4);
  EXPECT_EQ(plan.slabs[1].count, 2);
  EXPECT_EQ(voxbox::voldenoise_halo({5, 1, 1.0, false}), 7);
  EXPECT_EQ(voxbox::voldenoise_halo({5, 0, 1.0, false}), 6);
  EXPECT_EQ(voxbox::voldenoise_local_halo({3, 2, true}), 13);
  EXPECT_EQ(voxbox::voldenoise_local_halo({3, 0, false}), 4);
}

}  // namespace
