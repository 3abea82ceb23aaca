#include "voldenoise_grouped/grouped_geometry.h"

#include <algorithm>
#include <stdexcept>

#include "voldenoise_grouped/transforms.h"

namespace voxbox::detail {

void check_grouped_params(const voxbox::voldenoise_grouped_params &p) {
  if (!(p.sigma >= 1e-100 && p.sigma <= 1e100)) throw std::invalid_argument("sigma must be 1e-100 .. 1e100");
  if (p.block_size < 1) throw std::invalid_argument("block_size must be at least 1");
  if (p.step < 1 || p.step > p.block_size) throw std::invalid_argument("step must be 1 .. block_size");
  if (p.search_radius < 0) throw std::invalid_argument("search_radius must be at least 0");
  if (p.group_size < 1) throw std::invalid_argument("group_size must be at least 1");
  if (!(p.kaiser_beta >= 0 && p.kaiser_beta <= 700))
    throw std::invalid_argument("kaiser_beta must be 0 .. 700");
}

std::vector<std::int32_t> reference_corners(std::int32_t n, std::int32_t b, std::int32_t step) {
  std::vector<std::int32_t> corners;
  const std::int32_t last = n - b;
  for (std::int64_t c = 0; c < last; c += step) corners.push_back(static_cast<std::int32_t>(c));
  corners.push_back(last);
  return corners;
}

axis_range window_range(std::int32_t c, std::int32_t radius, std::int32_t n, std::int32_t b) {
  return {static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t(c) - radius)),
          static_cast<std::int32_t>(std::min<std::int64_t>(n - b, std::int64_t(c) + radius))};
}

grouped_geometry plan_grouped(std::int32_t nx, std::int32_t ny, std::int32_t nz,
                              const voxbox::voldenoise_grouped_params &params, double variance) {
  grouped_geometry g;
  g.nx = nx, g.ny = ny, g.nz = nz;
  g.bx = std::min(params.block_size, nx);
  g.by = std::min(params.block_size, ny);
  g.bz = std::min(params.block_size, nz);
  g.radius = params.search_radius;
  // No group is larger than a window's positions.
  auto positions = [&](std::int32_t n, std::int32_t b) {
    return std::min<std::int64_t>(2 * std::int64_t(g.radius) + 1, n - b + 1);
  };
  g.group_size = static_cast<std::int32_t>(std::min<std::int64_t>(
      params.group_size, positions(nx, g.bx) * positions(ny, g.by) * positions(nz, g.bz)));
  g.variance = variance;
  g.cx = reference_corners(nx, g.bx, params.step);
  g.cy = reference_corners(ny, g.by, params.step);
  g.cz = reference_corners(nz, g.bz, params.step);
  const std::vector<double> wx = kaiser_window(g.bx, params.kaiser_beta),
                            wy = kaiser_window(g.by, params.kaiser_beta),
                            wz = kaiser_window(g.bz, params.kaiser_beta);
  g.window.resize(static_cast<std::size_t>(g.block_elements()));
  std::size_t e = 0;
  for (std::int32_t z = 0; z < g.bz; ++z)
    for (std::int32_t y = 0; y < g.by; ++y)
      for (std::int32_t x = 0; x < g.bx; ++x) g.window[e++] = (wz[z] * wy[y]) * wx[x];
  const std::int64_t reach = g.bz + 2 * std::int64_t(g.radius);
  g.slabs = static_cast<std::int32_t>(std::max<std::int64_t>(
      1, std::min<std::int64_t>({static_cast<std::int64_t>(g.cz.size()), max_grouped_slabs, nz / reach})));
  return g;
}

}  // namespace voxbox::detail
