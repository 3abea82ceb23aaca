/*
 * Turns a call's region, box and parameters into the fixed layout that the matching and filtering
 * work from. The two checks throw on bad input and belong before plan_grouped, which divides by
 * step and does not test its arguments. The planner settles block extents first, because the group
 * size, corner lists, window and slab count all derive from them.
 */
#include "voldenoise_grouped/grouped_geometry.h"

#include <algorithm>
#include <stdexcept>

#include "voldenoise_grouped/transforms.h"

namespace voxbox::detail {

void check_grouped_params(const voxbox::voldenoise_grouped_params &p) {
  // Written as a negated range so that a NaN, which fails both comparisons, is rejected too;
  // kaiser_beta is tested the same way.
  if (!(p.sigma >= 1e-100 && p.sigma <= 1e100)) throw std::invalid_argument("sigma must be 1e-100 .. 1e100");
  if (p.block_size < 1) throw std::invalid_argument("block_size must be at least 1");
  if (p.step < 1 || p.step > p.block_size) throw std::invalid_argument("step must be 1 .. block_size");
  if (p.search_radius < 0) throw std::invalid_argument("search_radius must be at least 0");
  if (p.group_size < 1) throw std::invalid_argument("group_size must be at least 1");
  if (!(p.kaiser_beta >= 0 && p.kaiser_beta <= 700))
    throw std::invalid_argument("kaiser_beta must be 0 .. 700");
}

void check_grouped_region(const voxbox::volume_region &region, const voxbox::volume_box &box,
                          const double *pilot, std::int64_t margin) {
  if (!pilot) throw std::invalid_argument("a region needs its pilot");
  struct axis {
    // 64-bit copies, so that the sums of origin, extent and margin below are not formed in a
    // narrower type.
    std::int64_t origin, extent, whole, first, count;
  };
  const voxbox::volume_view &v = region.view;
  const axis axes[] = {{region.x, v.nx, region.whole_nx, box.x, box.nx},
                       {region.y, v.ny, region.whole_ny, box.y, box.ny},
                       {region.z, v.nz, region.whole_nz, box.z, box.nz}};
  bool empty = false;
  for (const axis &a : axes) {
    if (a.origin < 0 || a.extent < 0 || a.origin + a.extent > a.whole)
      throw std::invalid_argument("the region must lie in the whole volume");
    if (a.count < 0) throw std::invalid_argument("the box's extents must not be negative");
    empty = empty || a.count == 0;
  }
  // An empty box needs no data, so its position is not tested against the region.
  if (empty) return;
  // The margin is cut at the volume's faces: with 100 voxels, a box of 0 .. 9 and margin 5, a
  // region of 0 .. 14 is enough.
  for (const axis &a : axes)
    if (a.first < a.origin || a.first + a.count > a.origin + a.extent ||
        std::max<std::int64_t>(0, a.first - margin) < a.origin ||
        std::min<std::int64_t>(a.whole, a.first + a.count + margin) > a.origin + a.extent)
      throw std::invalid_argument("the region must hold the box and its margin");
}

// Both ends are inclusive. For n = 20, b = 4, radius 3 and c = 15 the range is 12 .. 16, cut at
// the last corner where a block still fits.
axis_range window_range(std::int32_t c, std::int32_t radius, std::int32_t n, std::int32_t b) {
  return {static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t(c) - radius)),
          static_cast<std::int32_t>(std::min<std::int64_t>(n - b, std::int64_t(c) + radius))};
}

std::int32_t corner_at(std::int64_t i, std::int32_t n, std::int32_t b, std::int32_t step) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(i * step, n - b));
}

namespace {

// The corners whose groups' blocks (within radius of the reference) reach
// elements first .. first + count - 1: c - radius <= last element and
// c + radius + b - 1 >= first element. Only these are listed, so a region of
// a long axis costs no more than the region.
axis_corners reaching_corners(std::int32_t n, std::int32_t b, std::int32_t step, std::int32_t radius,
                              std::int32_t first, std::int32_t count) {
  const std::int64_t last = n - b;
  // The division rounds up and 1 is added for corner 0: n = 20, b = 4, step = 3 gives total 7, the
  // corners 0, 3, 6, 9, 12, 15, 16.
  axis_corners a{(last + step - 1) / step + 1, 0, {}};
  const std::int64_t from = std::int64_t(first) - b + 1 - radius, to = std::int64_t(first) + count - 1 + radius;
  // Rounded up to the first corner not below `from`. With those corners, radius 2 and a box of 10
  // .. 11, from = 5 and to = 13, so first = 2 and `at` holds 6, 9, 12.
  a.first = from <= 0 ? 0 : (from + step - 1) / step;
  for (std::int64_t i = a.first; i < a.total; ++i) {
    const std::int32_t c = corner_at(i, n, b, step);
    if (c > to) break;
    a.at.push_back(c);
  }
  return a;
}

}  // namespace

grouped_geometry plan_grouped(const voxbox::volume_region &region, const voxbox::volume_box &box,
                              const voxbox::voldenoise_grouped_params &params, double variance) {
  grouped_geometry g;
  const std::int32_t nx = region.whole_nx, ny = region.whole_ny, nz = region.whole_nz;
  g.nx = nx, g.ny = ny, g.nz = nz;
  // Capping the block at the axis keeps n - b from going negative, which the corner and window
  // formulas rely on; a short axis then has the single corner 0.
  g.bx = std::min(params.block_size, nx);
  g.by = std::min(params.block_size, ny);
  g.bz = std::min(params.block_size, nz);
  g.step = params.step;
  g.radius = params.search_radius;
  // No group is larger than a window's positions.
  auto positions = [&](std::int32_t n, std::int32_t b) {
    return std::min<std::int64_t>(2 * std::int64_t(g.radius) + 1, n - b + 1);
  };
  // This is an upper bound only: a window clipped at a face may hold fewer positions, and
  // match_group then returns a smaller group.
  g.group_size = static_cast<std::int32_t>(std::min<std::int64_t>(
      params.group_size, positions(nx, g.bx) * positions(ny, g.by) * positions(nz, g.bz)));
  g.variance = variance;
  g.cx = reaching_corners(nx, g.bx, params.step, g.radius, box.x, box.nx);
  g.cy = reaching_corners(ny, g.by, params.step, g.radius, box.y, box.ny);
  g.cz = reaching_corners(nz, g.bz, params.step, g.radius, box.z, box.nz);
  const std::vector<double> wx = kaiser_window(g.bx, params.kaiser_beta),
                            wy = kaiser_window(g.by, params.kaiser_beta),
                            wz = kaiser_window(g.bz, params.kaiser_beta);
  // Filled with x fastest, the same element order in which match_group walks a block.
  g.window.resize(static_cast<std::size_t>(g.block_elements()));
  std::size_t e = 0;
  for (std::int32_t z = 0; z < g.bz; ++z)
    for (std::int32_t y = 0; y < g.by; ++y)
      for (std::int32_t x = 0; x < g.bx; ++x) g.window[e++] = (wz[z] * wy[y]) * wx[x];
  const std::int64_t reach = g.bz + 2 * std::int64_t(g.radius);
  // Uses cz.total, not the corners listed for this box, so every box of a volume gets the same
  // slab count. For nz = 100, bz = 4, radius 11 and 33 corners, reach is 26 and the count is
  // min(33, 16, 3) = 3; a reach beyond nz gives 0, raised to 1.
  g.slabs = static_cast<std::int32_t>(std::max<std::int64_t>(
      1, std::min<std::int64_t>({g.cz.total, max_grouped_slabs, nz / reach})));
  g.ox = region.x, g.oy = region.y, g.oz = region.z;
  g.sy = region.view.nx;
  g.sz = std::ptrdiff_t(region.view.nx) * region.view.ny;
  return g;
}

}  // namespace voxbox::detail
