// The block grid shared by patchgather, patchscatter and patchtally: blocks of
// one size placed a step apart over a column-major array of up to three
// dimensions, the last position of each dimension pulled back so that its
// block ends flush with the far edge. A 2-D array is a 3-D one of depth 1.
#ifndef VOXBOX_PATCH_BLOCK_GRID_H
#define VOXBOX_PATCH_BLOCK_GRID_H

#include <cstddef>

#include "voxbox/patch.h"

namespace patch {

using voxbox::block_count;
using voxbox::block_grid;
using voxbox::block_length;
using voxbox::element_count;
using voxbox::make_block_grid;

// Number of block positions along one dimension; needs 1 <= b <= n, s >= 1.
// Formed in double as ceil((n - b) / s) + 1, the 0.5 guarding the truncation.
std::size_t position_count(std::size_t n, std::size_t b, std::size_t s);

// Start of position k along dimension d: min(k * s, n - b). A product that
// does not fit the size type is past n - b as well.
inline std::size_t block_start(const block_grid &g, int d, std::size_t k) {
  const std::size_t last = g.n[d] - g.b[d];
  std::size_t at = 0;
  if (__builtin_mul_overflow(k, g.s[d], &at) || at > last) return last;
  return at;
}

}  // namespace patch

#endif
