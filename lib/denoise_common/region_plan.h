// What a region of a larger volume filters so that every voxel of its box
// receives exactly the sums of the whole call: the block centres near the
// box, in the whole volume's slabs and visiting order. A voxel's estimate sum
// is, slab by slab of the whole volume, the averages of the blocks that cover
// it added in visiting order, then the slabs added in slab order; centres
// farther than f from the voxel add nothing to it, so visiting only the
// centres near the box (in the same order) and merging the same slabs in the
// same order gives the same bits. Mirroring happens at the whole volume's
// faces only: a region's other faces lie beyond everything the box's
// centres read.
#ifndef VOXBOX_DENOISE_COMMON_REGION_PLAN_H
#define VOXBOX_DENOISE_COMMON_REGION_PLAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "denoise_common/line_parts.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/work_threads.h"
#include "denoise_common/slab_task.h"
#include "voxbox/denoise.h"

namespace voxbox::detail {

struct region_plan {
  // Centres in region coordinates: x = x_first, x_first + 2, .. < x_end, and so in y.
  int32_t x_first, x_end, y_first, y_end;
  // The centre slices of each slab of the whole volume that has centres
  // within reach of the box, in slab order, in region coordinates.
  std::vector<slab_window> slabs;
};

// The centres of the whole volume within `reach` of the box along every axis.
region_plan plan_region(const voxbox::volume_region &region, const voxbox::volume_box &box,
                        int32_t reach);

// The fields of a slab task that both denoisers fill alike: the region's
// volume and its maps, the radii and the switch, the plan's centres and the
// call's control; run_slab_workers sets each slab's own.
slab_task plan_slab_task(const region_plan &plan, const voxbox::volume_view &volume,
                         const double *mean_map, const double *variance_map, int32_t v, int32_t f,
                         bool rician, call_control *control);

// The margin around the box that centres within `reach` of it read: their
// search windows (v), their candidates' blocks (f), and the 3x3x3 statistics
// (one voxel more) wherever they are read, up to stats_reach from a
// candidate (0: at candidates only; f: over their blocks).
int64_t region_halo(int32_t reach, int32_t v, int32_t f, int32_t stats_reach);

// A whole volume as a region of itself, and all of its voxels as the box.
voxbox::volume_region whole_region(const voxbox::volume_view &volume);
voxbox::volume_box whole_box(const voxbox::volume_view &volume);

// visit(p, q) for every voxel of the box: p its index in the region, q in
// the box (column-major both); the box's lines are shared among threads as
// run_line_parts shares them. visit must not throw.
template <class Visit>
void for_each_box_voxel(const voxbox::volume_region &region, const voxbox::volume_box &box,
                        unsigned threads, const Visit &visit) {
  const std::ptrdiff_t nx = region.view.nx, plane = nx * region.view.ny;
  run_line_parts(int64_t{box.ny} * box.nz, box.nx, threads, [&](line_part lines) {
    for (int64_t l = lines.first; l < lines.end; ++l) {
      const int64_t j = l % box.ny, k = l / box.ny;
      const std::ptrdiff_t row = (box.x - region.x) + nx * (box.y - region.y + j) +
                                 plane * (box.z - region.z + k);
      const std::ptrdiff_t q = l * box.nx;
      for (int32_t i = 0; i < box.nx; ++i) visit(row + i, q + i);
    }
  });
}

}  // namespace voxbox::detail

#endif
