#include "voldenoise_grouped/group_filter.h"

#include <algorithm>
#include <cstddef>

namespace voxbox::detail {

group_scratch::group_scratch(const grouped_geometry &g)
    : block(g.bx, g.by, g.bz), group_plans(static_cast<std::size_t>(g.group_size)) {
  const std::size_t stack = static_cast<std::size_t>(g.group_size) * g.block_elements();
  noisy.resize(stack);
  pilot.resize(stack);
  turned.resize(stack);
  members.reserve(static_cast<std::size_t>(g.group_size));
}

const dct_plan &group_scratch::group_plan(std::int32_t k) {
  std::optional<dct_plan> &plan = group_plans[static_cast<std::size_t>(k) - 1];
  if (!plan) plan.emplace(k);
  return *plan;
}

namespace {

// Copies the block at `corner` of the volume into `block`, x fastest, an
// element every `apart` doubles.
void gather(const grouped_geometry &g, const double *volume, std::int64_t corner, double *block,
            std::ptrdiff_t apart) {
  const std::ptrdiff_t sy = g.sy, sz = g.sz;
  for (std::int32_t k = 0; k < g.bz; ++k)
    for (std::int32_t j = 0; j < g.by; ++j)
      for (std::int32_t i = 0; i < g.bx; ++i, block += apart) *block = volume[corner + k * sz + j * sy + i];
}

// `from` (rows of `columns`) transposed into `to`.
void transpose(const std::vector<double> &from, std::int32_t rows, std::int32_t columns, std::vector<double> &to) {
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c) to[std::ptrdiff_t(c) * rows + r] = from[std::ptrdiff_t(r) * columns + c];
}

// The stack's blocks, interleaved (element e of block j at e * k + j), get
// their 3-D transforms; then the stack is turned (block j's elements in a
// row) for the transform across the group. The inverse goes back.
void forward_stack(group_scratch &s, const dct_plan &across, std::int32_t k, std::int32_t b,
                   std::vector<double> &stack) {
  s.block.apply(stack.data(), k, false);
  transpose(stack, b, k, s.turned);
  std::swap(stack, s.turned);
  across.apply({k, b, 1, b, 0}, false, stack.data());
}
void inverse_stack(group_scratch &s, const dct_plan &across, std::int32_t k, std::int32_t b,
                   std::vector<double> &stack) {
  across.apply({k, b, 1, b, 0}, true, stack.data());
  transpose(stack, k, b, s.turned);
  std::swap(stack, s.turned);
  s.block.apply(stack.data(), k, true);
}

}  // namespace

void filter_group(const grouped_geometry &g, const double *noisy, const double *pilot, group_scratch &s,
                  const sum_window &w) {
  const std::int32_t k = static_cast<std::int32_t>(s.members.size()), b = g.block_elements();
  for (std::int32_t j = 0; j < k; ++j) {
    gather(g, noisy, s.members[j].corner, s.noisy.data() + j, k);
    gather(g, pilot, s.members[j].corner, s.pilot.data() + j, k);
  }
  const dct_plan &across = s.group_plan(k);
  forward_stack(s, across, k, b, s.noisy);
  forward_stack(s, across, k, b, s.pilot);
  double gains = 0;
  const std::ptrdiff_t coefficients = std::ptrdiff_t(k) * b;
  for (std::ptrdiff_t i = 0; i < coefficients; ++i) {
    const double p2 = s.pilot[i] * s.pilot[i];
    const double gain = p2 / (p2 + g.variance);
    s.noisy[i] *= gain;
    gains += gain * gain;
  }
  inverse_stack(s, across, k, b, s.noisy);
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
    const double *estimate = s.noisy.data() + j;  // interleaved: element e at e * k
    for (std::int32_t z = z0; z < z1; ++z)
      for (std::int32_t y = y0; y < y1; ++y) {
        const std::int32_t e = ((z - mz) * g.by + (y - my)) * g.bx + (x0 - mx);
        const std::ptrdiff_t v = ((std::ptrdiff_t(z) - t.z) * t.ny + (y - t.y)) * t.nx + (x0 - t.x);
        for (std::int32_t x = 0; x < x1 - x0; ++x) {
          const double wx = weight * g.window[e + x];
          w.num[v + x] += wx * estimate[std::ptrdiff_t(e + x) * k];
          w.den[v + x] += wx;
        }
      }
  }
}

}  // namespace voxbox::detail
