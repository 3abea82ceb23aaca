#include "voldenoise_grouped/group_filter.h"

#include <algorithm>
#include <cstddef>

namespace voxbox::detail {

group_scratch::group_scratch(const grouped_geometry &g)
    : block(g.bx, g.by, g.bz),
      // The transform across the group takes the whole stack's lines at once.
      line(static_cast<std::size_t>(g.group_size) * g.block_elements()),
      group_matrices(static_cast<std::size_t>(g.group_size)) {
  const std::size_t stack = static_cast<std::size_t>(g.group_size) * g.block_elements();
  noisy.resize(stack);
  pilot.resize(stack);
  members.reserve(static_cast<std::size_t>(g.group_size));
}

const std::vector<double> &group_scratch::group_matrix(std::int32_t k) {
  std::vector<double> &m = group_matrices[static_cast<std::size_t>(k) - 1];
  if (m.empty()) m = dct_matrix(k);
  return m;
}

namespace {

// Copies the block at `corner` of the volume into `block`, x fastest.
void gather(const grouped_geometry &g, const double *volume, std::int64_t corner, double *block) {
  const std::ptrdiff_t sy = g.sy, sz = g.sz;
  for (std::int32_t k = 0; k < g.bz; ++k)
    for (std::int32_t j = 0; j < g.by; ++j)
      for (std::int32_t i = 0; i < g.bx; ++i) *block++ = volume[corner + k * sz + j * sy + i];
}

// The stack of k blocks: the 3-D transform of each block, then the one
// across the group (inverse: in the opposite order).
void transform_stack(group_scratch &s, const std::vector<double> &across, std::int32_t k, std::int32_t b,
                     bool inverse, double *stack) {
  const axis_lines lines{k, b, 1, b, 0};
  if (inverse) transform_lines(across.data(), lines, true, stack, s.line.data());
  s.block.apply(stack, k, inverse, s.line.data());
  if (!inverse) transform_lines(across.data(), lines, false, stack, s.line.data());
}

}  // namespace

void filter_group(const grouped_geometry &g, const double *noisy, const double *pilot, group_scratch &s,
                  const sum_window &w) {
  const std::int32_t k = static_cast<std::int32_t>(s.members.size()), b = g.block_elements();
  for (std::int32_t j = 0; j < k; ++j) {
    gather(g, noisy, s.members[j].corner, s.noisy.data() + std::ptrdiff_t(j) * b);
    gather(g, pilot, s.members[j].corner, s.pilot.data() + std::ptrdiff_t(j) * b);
  }
  const std::vector<double> &across = s.group_matrix(k);
  transform_stack(s, across, k, b, false, s.noisy.data());
  transform_stack(s, across, k, b, false, s.pilot.data());
  double gains = 0;
  const std::ptrdiff_t coefficients = std::ptrdiff_t(k) * b;
  for (std::ptrdiff_t i = 0; i < coefficients; ++i) {
    const double p2 = s.pilot[i] * s.pilot[i];
    const double gain = p2 / (p2 + g.variance);
    s.noisy[i] *= gain;
    gains += gain * gain;
  }
  transform_stack(s, across, k, b, true, s.noisy.data());
  const double weight = 1 / (g.variance * std::max(gains, least_gain_sum));

  const voxbox::volume_box &t = w.box;
  for (std::int32_t j = 0; j < k; ++j) {
    // The block's corner in the volume, and the part of it the window holds.
    const std::int64_t c = s.members[j].corner;
    const std::int32_t mz = static_cast<std::int32_t>(g.oz + c / g.sz),
                       my = static_cast<std::int32_t>(g.oy + c % g.sz / g.sy),
                       mx = static_cast<std::int32_t>(g.ox + c % g.sy);
    const std::int32_t x0 = std::max(mx, t.x), x1 = std::min(mx + g.bx, t.x + t.nx);
    const std::int32_t y0 = std::max(my, t.y), y1 = std::min(my + g.by, t.y + t.ny);
    const std::int32_t z0 = std::max(mz, t.z), z1 = std::min(mz + g.bz, t.z + t.nz);
    const double *estimate = s.noisy.data() + std::ptrdiff_t(j) * b;
    for (std::int32_t z = z0; z < z1; ++z)
      for (std::int32_t y = y0; y < y1; ++y) {
        const std::int32_t e = ((z - mz) * g.by + (y - my)) * g.bx + (x0 - mx);
        const std::ptrdiff_t v = ((std::ptrdiff_t(z) - t.z) * t.ny + (y - t.y)) * t.nx + (x0 - t.x);
        for (std::int32_t x = 0; x < x1 - x0; ++x) {
          const double wx = weight * g.window[e + x];
          w.num[v + x] += wx * estimate[e + x];
          w.den[v + x] += wx;
        }
      }
  }
}

}  // namespace voxbox::detail
