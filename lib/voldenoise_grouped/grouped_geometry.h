// The layout of a grouped-filter call: the block extents (block_size, or the
// volume's extent on an axis shorter than that), the reference blocks'
// corners, the search reach, the group size, the noise variance of the
// filtering domain, the aggregation window, and the slabs of reference rows.
#ifndef VOXBOX_VOLDENOISE_GROUPED_GROUPED_GEOMETRY_H
#define VOXBOX_VOLDENOISE_GROUPED_GROUPED_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "voxbox/grouped.h"

namespace voxbox::detail {

struct grouped_geometry {
  std::int32_t nx, ny, nz;
  std::int32_t bx, by, bz;                 // block extents
  std::int32_t radius;
  std::int32_t group_size;                 // at most the positions of a window
  double variance;                         // sigma^2 of the filtering domain
  std::vector<std::int32_t> cx, cy, cz;    // reference corners per axis
  std::vector<double> window;              // Kaiser weight per block element, x fastest
  std::int32_t slabs;                      // slabs of reference z rows
  std::int32_t block_elements() const { return bx * by * bz; }
  std::ptrdiff_t slice() const { return std::ptrdiff_t(nx) * ny; }
};

// Throws std::invalid_argument unless 1e-100 <= sigma <= 1e100 (so that
// sigma^2 and the groups' weights stay finite and above 0), block_size >= 1,
// 1 <= step <= block_size (so that the blocks cover every voxel),
// search_radius >= 0, group_size >= 1, and 0 <= kaiser_beta <= 700.
void check_grouped_params(const voxbox::voldenoise_grouped_params &params);

// 0, step, 2 step, .. below n - b, then n - b: the corners of blocks of b
// elements over n, the last one flush with the face.
std::vector<std::int32_t> reference_corners(std::int32_t n, std::int32_t b, std::int32_t step);

// Reference z rows are cut into slabs (slab_bounds over the rows) by the
// geometry alone, whatever the thread count, so the sums are the same for
// all: at most this many, and at most nz / (bz + 2 radius), since a slab's
// window reaches up to bz + 2 radius slices beyond its own: all windows
// together then hold at most 2 nz slices.
constexpr std::int32_t max_grouped_slabs = 16;

// The corners first .. last of the blocks (b elements) of an axis of n
// voxels within radius of corner c, formed in 64 bits: the radius may be as
// large as its type allows.
struct axis_range {
  std::int32_t first, last;
};
axis_range window_range(std::int32_t c, std::int32_t radius, std::int32_t n, std::int32_t b);

// The geometry of a nonempty volume; variance: the filtering domain's.
grouped_geometry plan_grouped(std::int32_t nx, std::int32_t ny, std::int32_t nz,
                              const voxbox::voldenoise_grouped_params &params, double variance);

}  // namespace voxbox::detail

#endif
