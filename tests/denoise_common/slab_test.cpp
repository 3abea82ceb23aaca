// The slab layout, the deterministic accumulation and the orchestration the
// two denoisers share.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "core/call_control.h"
#include "denoise_common/block_kernels.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_task.h"
#include "denoise_common/slab_workers.h"
#include "tests/denoise_common/whole_volume_slabs.h"

using namespace voxbox::detail;  // the internals under test

namespace {

// A filter whose centres log their stores, throwing at the first centre of
// slice throw_at_z.
struct probe_filter {
  struct task : slab_task {
    // Per slab (by its first slice): x, y, z of each store. Only the
    // slab's storer writes its log.
    std::vector<std::vector<std::array<int32_t, 3>>> *logs;
    int32_t throw_at_z = -1;
  };
  struct scratch {
    explicit scratch(const task &) {}
  };
  static double centre(const task &t, scratch &, int32_t x, int32_t y, int32_t z, double *block) {
    if (z == t.throw_at_z && x == 0 && y == 0) throw std::bad_alloc();
    block[0] = x;
    block[1] = y;
    block[2] = z;
    return 1;
  }
  static void store(const task &t, slab_window w, int32_t x, int32_t y, int32_t z, const double *block,
                    double total) {
    // The block of its own centre, stored once the centres of its slab before
    // it were.
    ASSERT_EQ(block[0], x);
    ASSERT_EQ(block[1], y);
    ASSERT_EQ(block[2], z);
    (*t.logs)[t.first_slice].push_back({x, y, z});
    store_block_average(t.estimate_sum, t.cover_count, x, y, z - w.first, t.f, block, total, t.nx, t.ny,
                        w.count);
  }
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

TEST(SlabWorkers, EachSlabStoresItsRowsInTheOrderOfOneThreadWhateverTheThreadCount) {
  // Centres x, y in 0, 2, 4 of ten slices in eight slabs; every store logged.
  // Slabs add into windows of their own, so only the order within a slab
  // counts: each slab has its log.
  const int32_t nx = 6, ny = 5, nz = 10;
  std::vector<std::vector<std::array<int32_t, 3>>> want(nz);
  for (const slab_window &b : slab_list(8, nz))
    for (int32_t z = b.first; z < b.first + b.count; z += 2)
      for (int32_t y = 0; y < ny; y += 2)
        for (int32_t x = 0; x < nx; x += 2) want[b.first].push_back({x, y, z});
  for (unsigned threads : {1u, 3u, 8u, 17u}) {
    SCOPED_TRACE(threads);
    std::vector<std::vector<std::array<int32_t, 3>>> logs(nz);
    probe_filter::task shared{};
    shared.nx = nx;
    shared.ny = ny;
    shared.nz = nz;
    shared.f = 1;
    shared.logs = &logs;
    slab_accumulators acc;
    run_slabs<probe_filter>(shared, acc, threads);
    EXPECT_EQ(logs, want);
    // Each slab's window got the covers of its own centres' blocks alone.
    std::vector<double> sum(std::size_t(nx) * ny * nz), cover(sum.size());
    merge_slab_accumulators(acc, sum.data(), cover.data(), threads);
    EXPECT_EQ(cover[0], 2.0);                   // the corner: centres (0, 0, 0) and (0, 0, 1)
    EXPECT_EQ(cover[1 + nx * (1 + ny)], 12.0);  // (1, 1, 1): x and y 0 or 2, z 0, 1 or 2
  }
}

TEST(SlabWorkers, AnErrorOrAStopEndsTheFilteringOnAnyThreadCount) {
  for (unsigned threads : {1u, 17u}) {
    SCOPED_TRACE(threads);
    std::vector<std::vector<std::array<int32_t, 3>>> logs(40);
    probe_filter::task shared{};
    shared.nx = 8;
    shared.ny = 8;
    shared.nz = 40;
    shared.f = 1;
    shared.logs = &logs;
    shared.throw_at_z = 7;
    slab_accumulators acc;
    EXPECT_THROW(run_slabs<probe_filter>(shared, acc, threads), std::bad_alloc);
    // Told to stop from its fifth question on: the rows after are skipped.
    shared.throw_at_z = -1;
    std::atomic<int> asked{0};
    voxbox::control c;
    c.context = &asked;
    c.stop = [](void *p) { return static_cast<std::atomic<int> *>(p)->fetch_add(1) + 1 >= 5; };
    call_control control(&c);
    shared.control = &control;
    logs.assign(40, {});
    run_slabs<probe_filter>(shared, acc, threads);
    std::size_t stored = 0;
    for (const auto &log : logs) stored += log.size();
    EXPECT_EQ(stored, 4u * 4u);  // four rows of four centres
    EXPECT_THROW(control.check(), voxbox::interrupted);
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

