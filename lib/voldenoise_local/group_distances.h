// The body of the group distances, compiled once per instruction set
// (voldenoise_local_distances.cpp, voldenoise_local_distances_avx2.cpp). Internal linkage:
// code built for a wider instruction set must never be shared with the
// baseline code through the linker.
#ifndef VOXBOX_VOLDENOISE_LOCAL_GROUP_DISTANCES_H
#define VOXBOX_VOLDENOISE_LOCAL_GROUP_DISTANCES_H

#include <cstddef>
#include <cstdint>

#include "voldenoise_local/voldenoise_local_distances.h"
#include "voldenoise_local/candidate_lanes.h"
#include "denoise_common/block_walk.h"

namespace voxbox::detail {

namespace {

// Each lane keeps two running sums in the order of block_distance and
// centered_block_distance, so the bits are theirs; the lanes only run side by
// side on neighbouring voxels.
template <int F>
void group_distances_of(const voldenoise_local_slab_task &t, const centre_block &c, int32_t x2,
                        int32_t y2, int32_t z2, double *plain, double *centred) {
  const int32_t f = half_size<F>(t.f);
  const std::ptrdiff_t b0 = linear(x2 - f, y2 - f, z2 - f, t.nx, t.ny);
  const double *volume = t.volume + b0, *mean = t.mean_map + b0;
  lane_vector sum_plain = {0, 0, 0, 0}, sum_centred = {0, 0, 0, 0};
  for_each_inside_element<F>(f, t.nx, static_cast<std::ptrdiff_t>(t.nx) * t.ny,
                             [&](std::size_t e, std::ptrdiff_t o) {
                               lane_vector vb, mb;
                               load_lanes(&vb, volume + o);
                               load_lanes(&mb, mean + o);
                               add_squared_difference(sum_plain, c.plain[e], vb);
                               add_squared_difference(sum_centred, c.centred[e], vb - mb);
                             });
  const double size = block_element_count(f);
  for (int l = 0; l < candidate_lanes; ++l) {
    plain[l] = sum_plain[l] / size;
    centred[l] = sum_centred[l] / size;
  }
}

group_distances_fn group_distances_for(int32_t f) {
  return with_half_size(
      f, [](auto F) -> group_distances_fn { return group_distances_of<decltype(F)::value>; });
}

}  // namespace

}  // namespace voxbox::detail

#endif
