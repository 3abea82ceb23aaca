// Slab layout, deterministic accumulation, the orchestration and the
// blockwise worker against a plain reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <set>
#include <vector>

#include "denoise/block_kernels.h"
#include "denoise/denoise_slab.h"
#include "denoise/local_maps.h"
#include "denoise/slab_accumulators.h"
#include "denoise/slab_workers.h"

namespace {

struct volume_case {
  int32_t nx, ny, nz;
  std::vector<double> values;
};

// Smooth structure plus deterministic noise, positive, so most centres search.
volume_case noisy_volume(int32_t nx, int32_t ny, int32_t nz, uint32_t seed) {
  volume_case c{nx, ny, nz, std::vector<double>(static_cast<std::size_t>(nx) * ny * nz)};
  uint32_t s = seed;
  for (std::size_t p = 0; p < c.values.size(); ++p) {
    s = s * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 4;
    const int32_t x = p % nx;
    c.values[p] = (x < nx / 2 ? 40 : 70) + noise;
  }
  return c;
}

struct denoise_result {
  std::vector<double> sum, cover;
};

// Runs denoise_slab over all slabs through the orchestration and merges.
denoise_result run_denoise(const volume_case &c, int32_t v, int32_t f, double h, bool rician,
                           slab_mode mode) {
  const std::size_t n = c.values.size();
  std::vector<double> mean(n), variance(n);
  local_mean_map(c.values.data(), c.nx, c.ny, c.nz, mean.data());
  local_variance_map(c.values.data(), mean.data(), c.nx, c.ny, c.nz, variance.data());
  const int32_t slabs = std::min(c.nz, int32_t{8});
  slab_accumulators acc;
  prepare_slab_accumulators(acc, c.nx, c.ny, c.nz, f, slabs);
  slab_task shared{c.ny, c.nx, c.nz, c.values.data(), mean.data(), variance.data(), nullptr,
                   nullptr, 0, 0, v, f, h, rician};
  run_slab_workers(slabs, shared, acc, denoise_slab, mode);
  denoise_result r{std::vector<double>(n), std::vector<double>(n)};
  merge_slab_accumulators(acc, r.sum.data(), r.cover.data());
  return r;
}

// The worker written out plainly: full search windows with outside
// candidates skipped, each slab into its own full-size accumulators, merged
// in slab order.
denoise_result reference_denoise(const volume_case &c, int32_t v, int32_t f, double h,
                                 bool rician) {
  const int32_t nx = c.nx, ny = c.ny, nz = c.nz;
  const std::size_t n = c.values.size();
  const double *vol = c.values.data();
  std::vector<double> mean(n), variance(n);
  local_mean_map(vol, nx, ny, nz, mean.data());
  local_variance_map(vol, mean.data(), nx, ny, nz, variance.data());
  const int32_t slabs = std::min(nz, int32_t{8});
  denoise_result total{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  const int32_t w = 2 * f + 1;
  std::vector<double> buffer(w * w * w);
  for (int32_t s = 0; s < slabs; ++s) {
    std::vector<double> sum(n, 0.0), cover(n, 0.0);
    for (int32_t z = s * nz / slabs; z < (s + 1) * nz / slabs; z += 2)
      for (int32_t y = 0; y < ny; y += 2)
        for (int32_t x = 0; x < nx; x += 2) {
          const int32_t pc = x + nx * (y + ny * z);
          std::fill(buffer.begin(), buffer.end(), 0.0);
          double W = 0;
          if (mean[pc] > 1e-05 && variance[pc] > 1e-05) {
            double wmax = 0;
            for (int32_t dz = -v; dz <= v; ++dz)
              for (int32_t dy = -v; dy <= v; ++dy)
                for (int32_t dx = -v; dx <= v; ++dx) {
                  if (dx == 0 && dy == 0 && dz == 0) continue;
                  const int32_t x2 = x + dx, y2 = y + dy, z2 = z + dz;
                  if (x2 < 0 || y2 < 0 || z2 < 0 || x2 >= nx || y2 >= ny || z2 >= nz) continue;
                  const int32_t pn = x2 + nx * (y2 + ny * z2);
                  if (!(mean[pn] > 1e-05 && variance[pn] > 1e-05)) continue;
                  if (!(0.95 < mean[pc] / mean[pn] && mean[pc] / mean[pn] < 1 / 0.95)) continue;
                  if (!(0.5 < variance[pc] / variance[pn] && variance[pc] / variance[pn] < 1 / 0.5))
                    continue;
                  const double d = block_distance(vol, x, y, z, x2, y2, z2, f, nx, ny, nz);
                  const double wt = std::exp(-d / (h * h));
                  if (wmax < wt) wmax = wt;
                  add_weighted_block(vol, x2, y2, z2, f, buffer.data(), wt, nx, ny, nz, rician);
                  W = W + wt;
                }
            if (wmax == 0) wmax = 1;
            add_weighted_block(vol, x, y, z, f, buffer.data(), wmax, nx, ny, nz, rician);
            W = W + wmax;
          } else {
            add_weighted_block(vol, x, y, z, f, buffer.data(), 1, nx, ny, nz, rician);
            W = 1;
          }
          if (W != 0)
            store_block_average_corrected(sum.data(), cover.data(), x, y, z, f, buffer.data(), W,
                                          nx, ny, nz, 2.0 * h * h, rician);
        }
    for (std::size_t p = 0; p < n; ++p) {
      total.sum[p] = total.sum[p] + sum[p];
      total.cover[p] = total.cover[p] + cover[p];
    }
  }
  return total;
}

// The slices holding block centres, seen through the cover counts of f = 0.
std::set<int32_t> centre_slices(int32_t nz) {
  volume_case c{4, 4, nz, std::vector<double>(16 * nz, 1.0)};
  const denoise_result r = run_denoise(c, 0, 0, 1.0, false, slab_mode::threads);
  std::set<int32_t> slices;
  for (int32_t z = 0; z < nz; ++z)
    if (r.cover[16 * z] > 0) slices.insert(z);
  return slices;
}

struct probe_task {
  int32_t nz, f, first_slice, end_slice;
  double *estimate_sum, *cover_count;
  int32_t throw_on;
};

}  // namespace

TEST(SlabLayout, BoundsAndCentreSlices) {
  struct row {
    int32_t nz;
    std::vector<int32_t> firsts;
    std::set<int32_t> centres;
  };
  const std::vector<row> rows = {
      {5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {10, {0, 1, 2, 3, 5, 6, 7, 8}, {0, 1, 2, 3, 5, 6, 7, 8}},
      {16, {0, 2, 4, 6, 8, 10, 12, 14}, {0, 2, 4, 6, 8, 10, 12, 14}},
  };
  for (const row &r : rows) {
    const int32_t slabs = std::min(r.nz, int32_t{8});
    ASSERT_EQ(static_cast<std::size_t>(slabs), r.firsts.size());
    for (int32_t i = 0; i < slabs; ++i) {
      const slab_window b = slab_bounds(i, slabs, r.nz);
      EXPECT_EQ(b.first, r.firsts[i]) << r.nz << " slab " << i;
      EXPECT_EQ(b.first + b.count, i + 1 < slabs ? r.firsts[i + 1] : r.nz);
    }
    EXPECT_EQ(centre_slices(r.nz), r.centres) << r.nz;
  }
  // Eight slabs over three slices: five are empty.
  int32_t empty = 0;
  for (int32_t i = 0; i < 8; ++i) empty += slab_bounds(i, 8, 3).count == 0;
  EXPECT_EQ(empty, 5);
  // A tall volume: the bounds do not overflow.
  EXPECT_EQ(slab_bounds(7, 8, 2000000000).first, 1750000000);
}

TEST(SlabLayout, ReachCoversTheSlicesOfTheSlabsBlocks) {
  struct row {
    int32_t first, end, f, nz, reach_first, reach_count;
  };
  const row rows[] = {
      {0, 8, 1, 64, 0, 8},     // centres 0..6 reach 0..7
      {8, 16, 1, 64, 7, 9},    // 7..15
      {56, 64, 1, 64, 55, 9},  // 55..63
      {3, 5, 0, 10, 3, 1},     // the one centre slice 3
      {0, 3, 9, 3, 0, 3},      // block taller than the volume
      {2, 2, 1, 3, 2, 0},      // empty slab
  };
  for (const row &r : rows) {
    const slab_window w = slab_reach(r.first, r.end, r.f, r.nz);
    EXPECT_EQ(w.first, r.reach_first);
    EXPECT_EQ(w.count, r.reach_count);
  }
}

TEST(SlabWorkers, EachTaskGetsItsBoundsAndWindowAndErrorsComeBackAfterTheJoin) {
  slab_accumulators acc;
  prepare_slab_accumulators(acc, 2, 3, 10, 1, 8);
  probe_task shared{10, 1, 0, 0, nullptr, nullptr, -1};
  auto mark = [](const probe_task *t) {
    // Every voxel of the window gets the slab's first slice + 1: shows which
    // window each task was given and that it ran.
    const slab_window w = slab_reach(t->first_slice, t->end_slice, t->f, t->nz);
    for (int32_t p = 0; p < w.count * 6; ++p) t->estimate_sum[p] = t->first_slice + 1;
    if (t->first_slice == t->throw_on) throw std::bad_alloc();
  };
  for (slab_mode mode : {slab_mode::threads, slab_mode::one_at_a_time}) {
    std::fill(acc.sums.begin(), acc.sums.end(), 0.0);
    run_slab_workers(8, shared, acc, +mark, mode);
    for (int32_t i = 0; i < 8; ++i) {
      const slab_window b = slab_bounds(i, 8, 10);
      EXPECT_EQ(acc.windows[i].first, slab_reach(b.first, b.first + b.count, 1, 10).first);
      for (int32_t p = 0; p < acc.windows[i].count * 6; ++p)
        ASSERT_EQ(acc.slab_sum(i)[p], b.first + 1) << i;
    }
    probe_task failing = shared;
    failing.throw_on = 3;
    std::fill(acc.sums.begin(), acc.sums.end(), 0.0);
    EXPECT_THROW(run_slab_workers(8, failing, acc, +mark, mode), std::bad_alloc);
    EXPECT_EQ(acc.slab_sum(7)[0], 9.0);  // the later slabs still ran
  }
}

TEST(SlabAccumulators, MergeAddsWindowsInSlabOrderFromZero) {
  slab_accumulators acc;
  prepare_slab_accumulators(acc, 1, 1, 16, 1, 8);
  // Slab i's window: slices 2i-1 .. 2i+1 (clipped); fill with distinct values.
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t s = 0; s < acc.windows[i].count; ++s) {
      acc.slab_sum(i)[s] = (i == 1 ? 1e16 : 1.0) * (i + 1);
      acc.slab_cover(i)[s] = 1;
    }
  std::vector<double> sum(16, -7), cover(16, -7);
  merge_slab_accumulators(acc, sum.data(), cover.data());
  EXPECT_EQ(sum[0], 1.0);
  EXPECT_EQ(cover[0], 1.0);
  // Slice 1 is reached by slabs 0 and 1: (0 + 1) + 2e16, in that order.
  EXPECT_EQ(sum[1], (0.0 + 1.0) + 2e16);
  EXPECT_EQ(cover[1], 2.0);
  EXPECT_EQ(sum[2], 2e16);
  EXPECT_EQ(sum[15], 8.0);
}

TEST(DenoiseSlab, MatchesThePlainReferenceBitForBitAndEveryRunAlike) {
  struct row {
    int32_t nx, ny, nz, v, f;
    double h;
    bool rician;
  };
  const row rows[] = {
      {9, 8, 10, 2, 1, 2.0, false},  {9, 8, 10, 2, 1, 2.0, true}, {7, 6, 5, 3, 2, 1.5, false},
      {6, 7, 16, 1, 0, 1.0, false},  {5, 4, 3, 2, 3, 2.0, true},  {8, 8, 1, 2, 1, 3.0, false},
  };
  for (const row &r : rows) {
    const volume_case c = noisy_volume(r.nx, r.ny, r.nz, 17 + r.nz);
    const denoise_result ref = reference_denoise(c, r.v, r.f, r.h, r.rician);
    const denoise_result threaded = run_denoise(c, r.v, r.f, r.h, r.rician, slab_mode::threads);
    const denoise_result serial = run_denoise(c, r.v, r.f, r.h, r.rician, slab_mode::one_at_a_time);
    EXPECT_EQ(threaded.sum, ref.sum) << r.nx << "x" << r.ny << "x" << r.nz;
    EXPECT_EQ(threaded.cover, ref.cover);
    EXPECT_EQ(serial.sum, threaded.sum);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(run_denoise(c, r.v, r.f, r.h, r.rician, slab_mode::threads).sum, threaded.sum);
  }
}

TEST(DenoiseSlab, MeanRatioOfExactlyPointNineFiveIsNotCompared) {
  // Two voxels of a 2x1x1 row with local means in ratio 0.95 exactly would
  // need a contrived volume; instead set the maps directly.
  const std::vector<double> vol = {19, 20, 19, 20};
  // Means 19 and 20: 19/20 = 0.95 exactly in double.
  const std::vector<double> mean = {19, 20, 19, 20};
  const std::vector<double> mean_in = {19, 19.5, 19, 19.5};
  const std::vector<double> variance(4, 1.0);
  for (const auto &m : {mean, mean_in}) {
    slab_accumulators acc;
    prepare_slab_accumulators(acc, 4, 1, 1, 0, 1);
    slab_task t{1, 4, 1, vol.data(), m.data(), variance.data(), nullptr, nullptr, 0, 0, 1, 0, 1.0, false};
    run_slab_workers(1, t, acc, denoise_slab);
    // Centre x = 0 with candidate x = 1 (f = 0): compared, the estimate mixes
    // 19 and 20; not compared, it stays 19.
    const bool compared = m[1] != 20;
    EXPECT_EQ(acc.sums[0] == 19.0, !compared) << m[1];
  }
}

TEST(DenoiseSlab, CandidatesOfWeightZeroAreStillAdded) {
  // f = 0, maps set so that x = 1 passes the preselection for the centre
  // x = 0. Its distance is infinite and its weight exp(-inf) = 0; adding it
  // anyway puts inf * 0 = NaN into the centre's estimate (skipping it would
  // leave 5).
  const std::vector<double> vol = {5, INFINITY, 5};
  const std::vector<double> mean(3, 5.0), variance(3, 1.0);
  slab_accumulators acc;
  prepare_slab_accumulators(acc, 3, 1, 1, 0, 1);
  slab_task t{1, 3, 1, vol.data(), mean.data(), variance.data(), nullptr, nullptr, 0, 0, 1, 0, 1.0, false};
  run_slab_workers(1, t, acc, denoise_slab);
  EXPECT_TRUE(std::isnan(acc.sums[0]));
  EXPECT_EQ(acc.covers[0], 1.0);
}
