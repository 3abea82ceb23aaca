// The layout of a grouped-filter call: the block extents (block_size, or the
// volume's extent on an axis shorter than that), the reference blocks'
// corners that reach the box served, the search reach, the group size, the
// noise variance of the filtering domain, the aggregation window, the slabs
// of reference rows, and where the region holding the data lies.
#ifndef VOXBOX_VOLDENOISE_GROUPED_GROUPED_GEOMETRY_H
#define VOXBOX_VOLDENOISE_GROUPED_GROUPED_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "voxbox/grouped.h"

namespace voxbox::detail {

// The reference corners of one axis of n voxels, blocks of b: 0, step,
// 2 step, .. below n - b, then n - b (the last block flush with the face).
// `at` holds those whose groups can reach the box's voxels, the corners
// numbered first .. first + at.size() - 1 of the `total`.
struct axis_corners {
  std::int64_t total, first;
  std::vector<std::int32_t> at;
};

struct grouped_geometry {
  std::int32_t nx, ny, nz;                 // the whole volume's extents
  std::int32_t bx, by, bz;                 // block extents
  std::int32_t step, radius;
  std::int32_t group_size;                 // at most the positions of a window
  double variance;                         // sigma^2 of the filtering domain
  axis_corners cx, cy, cz;                 // reference corners per axis
  std::vector<double> window;              // Kaiser weight per block element, x fastest
  std::int32_t slabs;                      // slabs of all the volume's reference z rows
  // The region holding the data: its first voxel in the volume and its
  // strides (the whole volume itself in a whole call).
  std::int32_t ox, oy, oz;
  std::ptrdiff_t sy, sz;
  std::int32_t block_elements() const { return bx * by * bz; }
  // The region's index of the volume's voxel (x, y, z).
  std::int64_t index(std::int32_t x, std::int32_t y, std::int32_t z) const {
    return (std::int64_t(z) - oz) * sz + (std::int64_t(y) - oy) * sy + (std::int64_t(x) - ox);
  }
};

// Throws std::invalid_argument unless 1e-100 <= sigma <= 1e100 (so that
// sigma^2 and the groups' weights stay finite and above 0), block_size >= 1,
// 1 <= step <= block_size (so that the blocks cover every voxel),
// search_radius >= 0, group_size >= 1, and 0 <= kaiser_beta <= 700.
void check_grouped_params(const voxbox::voldenoise_grouped_params &params);

// Throws std::invalid_argument unless the pilot is given, the region lies in
// the whole volume, and, for a nonempty box, the box lies in the region with
// `margin` voxels around it wherever the whole volume's faces allow.
void check_grouped_region(const voxbox::volume_region &region, const voxbox::volume_box &box,
                          const double *pilot, std::int64_t margin);

// Reference z rows are cut into slabs (slab_bounds over the rows) by the
// geometry alone, whatever the thread count, so the sums are the same for
// all: at most this many, and at most nz / (bz + 2 radius), since a slab's
// window reaches up to bz + 2 radius slices beyond its own: all windows
// together then hold at most 2 nz slices, and no slice lies in more than 3.
constexpr std::int32_t max_grouped_slabs = 16;

// The corners first .. last of the blocks (b elements) of an axis of n
// voxels within radius of corner c, formed in 64 bits: the radius may be as
// large as its type allows.
struct axis_range {
  std::int32_t first, last;
};
axis_range window_range(std::int32_t c, std::int32_t radius, std::int32_t n, std::int32_t b);

// The corner numbered i of an axis.
std::int32_t corner_at(std::int64_t i, std::int32_t n, std::int32_t b, std::int32_t step);

// The geometry of the groups that reach a nonempty box of the region's
// whole volume; variance: the filtering domain's.
grouped_geometry plan_grouped(const voxbox::volume_region &region, const voxbox::volume_box &box,
                              const voxbox::voldenoise_grouped_params &params, double variance);

}  // namespace voxbox::detail

#endif
