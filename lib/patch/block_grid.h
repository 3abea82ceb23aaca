// What the patch kernels know of the block grid (voxbox/patch.h) beyond its
// public face: the position count along one dimension and where a block
// starts.
#ifndef VOXBOX_PATCH_BLOCK_GRID_H
#define VOXBOX_PATCH_BLOCK_GRID_H

#include <cstddef>

#include "core/portability.h"
#include "voxbox/patch.h"

namespace voxbox::detail::patch {

// Number of block positions along one dimension; needs 1 <= b <= n, s >= 1.
// Formed in double as ceil((n - b) / s) + 1, the 0.5 guarding the truncation;
// a sum that rounds past the size type gives its largest value.
std::size_t position_count(std::size_t n, std::size_t b, std::size_t s);

// Start of position k along dimension d: min(k * s, n - b). A product that
// does not fit the size type is past n - b as well.
inline std::size_t block_start(const block_grid &g, int d, std::size_t k) {
  const std::size_t last = g.n[d] - g.b[d];
  std::size_t at = 0;
  if (detail::mul_overflow(k, g.s[d], &at) || at > last) return last;
  return at;
}

}  // namespace voxbox::detail::patch

#endif
