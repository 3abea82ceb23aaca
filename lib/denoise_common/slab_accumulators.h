// Deterministic accumulation for the slabs. Blocks centred in one slab reach
// up to f slices into its neighbours, so two slabs would add into the same
// voxels. Instead each slab adds into its own window of slices (every slice
// its blocks can reach), in the order of its centres, and the windows are
// merged in slab order once every slab is done: no addition is lost and the
// sums have the same bits on every run, whatever the scheduling or the number
// of threads.
//
// How a slab's centres reach its accumulators:
//   - the orchestration (slab_workers.h) points task.estimate_sum and
//     task.cover_count at slice w.first of the slab's window, where
//     w = slab_reach(task.first_slice, task.end_slice, task.f, task.nz);
//   - a centre is stored with the z coordinate and the slice count of its
//     window: store_block_average(task.estimate_sum, task.cover_count, x, y,
//     z - w.first, f, buffer, W, nx, ny, w.count). Because the window holds
//     every in-volume slice the slab's blocks reach, the positions the store
//     skips are exactly those outside the volume.
#ifndef VOXBOX_DENOISE_COMMON_SLAB_ACCUMULATORS_H
#define VOXBOX_DENOISE_COMMON_SLAB_ACCUMULATORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "denoise_common/work_threads.h"
#include "denoise_common/work_array.h"

namespace voxbox::detail {

// Slices first .. first+count-1 of the volume.
struct slab_window {
  int32_t first;
  int32_t count;
};

// Slab i of S over nz slices: floor(i*nz/S) .. floor((i+1)*nz/S) - 1. The
// product i*nz is formed in 64 bits, so a tall volume (nz above 2^28) cannot
// overflow it; wherever 32 bits hold it the bounds are the same.
slab_window slab_bounds(int32_t i, int32_t slabs, int32_t nz);

// The in-volume slices that blocks of half-size f centred on the slab's centre
// slices (first_slice, first_slice + 2, ... < end_slice) reach; count 0 for
// an empty slab.
slab_window slab_reach(int32_t first_slice, int32_t end_slice, int32_t f, int32_t nz);

struct slab_accumulators {
  int32_t nx = 0, ny = 0, nz = 0, f = 0, slabs = 0;
  std::vector<slab_window> centres;  // per slab: its centre slices
  std::vector<slab_window> windows;  // per slab: the slices its blocks reach
  std::vector<std::size_t> offsets;  // per slab: start of its window in sums and covers
  work_array sums;                   // estimate sums of all windows, back to back
  work_array covers;                 // cover counts, same layout
  std::size_t window_size(int32_t i) const { return offsets[i + 1] - offsets[i]; }
  double *slab_sum(int32_t i) { return sums.data() + offsets[i]; }
  double *slab_cover(int32_t i) { return covers.data() + offsets[i]; }
};

// The centre slices of S slabs over all nz slices: slab_bounds(i, S, nz) for
// every i, each read as centres first, first + 2, .. < first + count.
std::vector<slab_window> slab_list(int32_t slabs, int32_t nz);

// Lays out the windows of the given slabs of centre slices, in their order (a
// region of a larger volume filters only some centres of some of that
// volume's slabs), their values unset (run_slabs zeroes them). Throws
// std::bad_alloc when the memory is not there (about 2*(nz + (2f-1)*S)
// slices of doubles at most).
void prepare_slab_accumulators(slab_accumulators &acc, int32_t nx, int32_t ny, int32_t nz,
                               int32_t f, const std::vector<slab_window> &centre_slabs);

// Writes every voxel of the full-volume estimate sum and cover count: for
// each voxel, 0 plus the windows holding it, added in slab order. The
// destinations may be arrays that are no longer needed (e.g. a statistics map).
// Shared among threads by lines (line_parts.h) on `threads` threads.
void merge_slab_accumulators(const slab_accumulators &acc, double *estimate_sum,
                             double *cover_count, unsigned threads = 0);

}  // namespace voxbox::detail

#endif
