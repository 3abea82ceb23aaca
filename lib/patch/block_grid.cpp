#include "patch/block_grid.h"

#include <cmath>
#include <limits>

namespace voxbox {

std::size_t detail::patch::position_count(std::size_t n, std::size_t b, std::size_t s) {
  const double q = std::ceil(static_cast<double>(n - b) / static_cast<double>(s));
  const double count = q + 1.0 + 0.5;
  // Near the top of the size type the sum rounds past it, where converting
  // it is undefined: the count saturates at the largest value instead, which
  // the checks refuse as a block count no output can hold.
  constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
  if (!(count < static_cast<double>(largest))) return largest;
  return static_cast<std::size_t>(count);
}

block_grid make_block_grid(const std::size_t n[3], const std::size_t b[3], const std::size_t s[3]) {
  block_grid g{};
  for (int d = 0; d < 3; ++d) {
    g.n[d] = n[d];
    g.b[d] = b[d];
    g.s[d] = s[d];
    g.p[d] = detail::patch::position_count(n[d], b[d], s[d]);
  }
  return g;
}

static bool product3(const std::size_t v[3], std::size_t *out) {
  std::size_t t = 0;
  return !detail::mul_overflow(v[0], v[1], &t) && !detail::mul_overflow(t, v[2], out);
}

bool block_count(const block_grid &g, std::size_t *count) { return product3(g.p, count); }

bool element_count(const block_grid &g, std::size_t *count) { return product3(g.n, count); }

}  // namespace voxbox
