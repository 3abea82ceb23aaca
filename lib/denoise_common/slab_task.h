// The record every slab of both denoisers is filtered from, and how many
// slabs a volume is cut into.
#ifndef VOXBOX_DENOISE_COMMON_SLAB_TASK_H
#define VOXBOX_DENOISE_COMMON_SLAB_TASK_H

#include <algorithm>
#include <cstdint>

#include "core/call_control.h"

namespace voxbox::detail {

// One slab's work: the call's volume, maps and sizes, the same for every
// slab, and the slab's own slices and accumulator window, which
// the orchestration (slab_workers.h) sets. Each denoiser's task extends it
// with what only that denoiser needs; everything a worker reads travels in
// the task, so nothing outlives a call.
struct slab_task {
  int32_t nx, ny, nz;
  const double *volume;        // read only
  const double *mean_map;      // read only
  const double *variance_map;  // read only
  int32_t v;                   // search radius
  int32_t f;                   // block half-size
  bool rician;                 // blocks add squared values
  // Centres x = x_first, x_first + 2, .. < min(x_end, nx), and the same in y:
  // every centre of a slice by default, those near its box for a region.
  int32_t x_first = 0, x_end = INT32_MAX;
  int32_t y_first = 0, y_end = INT32_MAX;
  int32_t first_slice;
  int32_t end_slice;     // one past the slab's last slice
  double *estimate_sum;  // this slab's window of slices (slab_accumulators.h)
  double *cover_count;   // same window
  // The call's control, shared by every slab: asked before each row of
  // block centres and told that it begins. Null in `shared` when no one
  // watches the call.
  call_control *control;
};

// Eight slabs, or one per slice when there are fewer slices: further slabs
// would be empty (each slab of eight over fewer slices holds one slice or
// none), so both give the same centres and the same sums, without starting
// threads that have nothing to do.
inline int32_t slab_count(int32_t nz) { return std::min(nz, int32_t{8}); }

}  // namespace voxbox::detail

#endif
