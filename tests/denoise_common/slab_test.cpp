// The slab layout, the deterministic accumulation and the orchestration the
// two denoisers share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_task.h"
#include "denoise_common/slab_workers.h"
#include "tests/denoise_common/whole_volume_slabs.h"

using namespace voxbox::detail;  // the internals under test

namespace {

struct probe_task : slab_task {
  int32_t throw_on;
};

}  // namespace


TEST(SlabLayout, Bounds) {
  struct row {
    int32_t nz;
    std::vector<int32_t> firsts;
  };
  const std::vector<row> rows = {
      {1, {0}},
      {5, {0, 1, 2, 3, 4}},
      {10, {0, 1, 2, 3, 5, 6, 7, 8}},
      {16, {0, 2, 4, 6, 8, 10, 12, 14}},
  };
  for (const row &r : rows) {
    const int32_t slabs = slab_count(r.nz);
    ASSERT_EQ(static_cast<std::size_t>(slabs), r.firsts.size());
    for (int32_t i = 0; i < slabs; ++i) {
      const slab_window b = slab_bounds(i, slabs, r.nz);
      EXPECT_EQ(b.first, r.firsts[i]) << r.nz << " slab " << i;
      EXPECT_EQ(b.first + b.count, i + 1 < slabs ? r.firsts[i + 1] : r.nz);
    }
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
  probe_task shared{};
  shared.nz = 10;
  shared.f = 1;
  shared.throw_on = -1;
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

