#include "voldenoise_grouped/group_filter.h"

#include <algorithm>
#include <cstddef>

namespace voxbox::detail {

group_scratch::group_scratch(const grouped_geometry &g)
    : block(g.bx, g.by, g.bz),
      line(static_cast<std::size_t>(std::max({g.bx, g.by, g.bz, g.group_size}))),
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
  const std::ptrdiff_t sy = g.nx, sz = g.slice();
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
  for (std::int32_t j = 0; j < k; ++j) s.block.apply(stack + std::ptrdiff_t(j) * b, inverse, s.line.data());
  if (!inverse) transform_lines(across.data(), lines, false, stack, s.line.data());
}

}  // namespace

void filter_group(const grouped_geometry &g, const double *noisy, const double *pilot, group_scratch &s,
                  double *num, double *den, std::int32_t first_slice) {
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

  const std::ptrdiff_t sy = g.nx, sz = g.slice();
  const std::int64_t shift = std::int64_t(first_slice) * sz;
  for (std::int32_t j = 0; j < k; ++j) {
    const std::int64_t corner = s.members[j].corner - shift;
    const double *estimate = s.noisy.data() + std::ptrdiff_t(j) * b;
    std::int32_t e = 0;
    for (std::int32_t z = 0; z < g.bz; ++z)
      for (std::int32_t y = 0; y < g.by; ++y)
        for (std::int32_t x = 0; x < g.bx; ++x, ++e) {
          const std::int64_t v = corner + z * sz + y * sy + x;
          const double w = weight * g.window[e];
          num[v] += w * estimate[e];
          den[v] += w;
        }
  }
}

}  // namespace voxbox::detail
