// Block matching in the pilot: the group of a reference block.
#ifndef VOXBOX_VOLDENOISE_GROUPED_GROUP_MATCH_H
#define VOXBOX_VOLDENOISE_GROUPED_GROUP_MATCH_H

#include <cstdint>
#include <vector>

#include "voldenoise_grouped/grouped_geometry.h"

namespace voxbox::detail {

struct group_member {
  double distance;       // sum of squared differences to the reference, z outer, x inner
  std::int64_t corner;   // the region's index of the block's first voxel
};

// members: the reference block at corner (x, y, z) of the volume, then the
// group_size - 1 blocks of its window (corners within radius on every axis,
// clipped to the volume) closest to it in `pilot` (the region's), by
// distance, ties by corner (the region's order is the volume's); fewer when
// the window has fewer. row: scratch for a row of the window's distances.
void match_group(const double *pilot, const grouped_geometry &g, std::int32_t x, std::int32_t y,
                 std::int32_t z, std::vector<group_member> &members, std::vector<double> &row);

}  // namespace voxbox::detail

#endif
