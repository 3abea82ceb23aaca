// Local statistics maps over the 3x3x3 neighbourhood of every voxel, computed
// once per call before the workers start; the workers preselect candidate
// blocks with them. Both are shared among threads by lines (line_parts.h),
// every voxel computed as one thread would, and stop early when the call's
// control asks (run_line_parts).
#ifndef VOXBOX_DENOISE_COMMON_LOCAL_MAPS_H
#define VOXBOX_DENOISE_COMMON_LOCAL_MAPS_H

#include <cstdint>

#include "core/call_control.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// mean[p] = (sum of the 27 voxels at mirrored offsets -1..1, z outermost, x
// innermost) / 27. When volume_max is not null it receives, from the same
// sweep, the largest voxel value taken in linear order starting from 0 (so it
// is never below 0).
void local_mean_map(const double *volume, int32_t nx, int32_t ny, int32_t nz, double *mean_map,
                    double *volume_max = nullptr, unsigned threads = 0,
                    call_control *control = nullptr);

// variance[p] = sum of (value - mean[p])^2 over the offsets -1..1 that stay
// inside the volume (no mirroring), divided by (count - 1): 26 inside, 7 at a
// corner; a single voxel gives 0/0 = NaN. Needs the finished mean map.
void local_variance_map(const double *volume, const double *mean_map, int32_t nx, int32_t ny,
                        int32_t nz, double *variance_map, unsigned threads = 0,
                        call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
