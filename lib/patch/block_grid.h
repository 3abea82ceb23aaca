// The block grid shared by patchgather, patchscatter and patchtally: blocks of
// one size placed a step apart over a column-major array of up to three
// dimensions, the last position of each dimension pulled back so that its
// block ends flush with the far edge. A 2-D array is a 3-D one of depth 1.
#ifndef VOXBOX_PATCH_BLOCK_GRID_H
#define VOXBOX_PATCH_BLOCK_GRID_H

#include <cstddef>

namespace patch {

struct block_grid {
  std::size_t n[3];  // extents
  std::size_t b[3];  // block size, 1 <= b <= n
  std::size_t s[3];  // step, at least 1
  std::size_t p[3];  // position count, at least 1
};

// Number of block positions along one dimension; needs 1 <= b <= n, s >= 1.
// Formed in double as ceil((n - b) / s) + 1, the 0.5 guarding the truncation.
std::size_t position_count(std::size_t n, std::size_t b, std::size_t s);

// The grid over extents n with block size b and step s; needs b[d] <= n[d].
block_grid make_block_grid(const std::size_t n[3], const std::size_t b[3], const std::size_t s[3]);

// Start of position k along dimension d: min(k * s, n - b). A product that
// does not fit the size type is past n - b as well.
inline std::size_t block_start(const block_grid &g, int d, std::size_t k) {
  const std::size_t last = g.n[d] - g.b[d];
  std::size_t at = 0;
  if (__builtin_mul_overflow(k, g.s[d], &at) || at > last) return last;
  return at;
}

// Block length L = b[0] b[1] b[2], the row count of a patch matrix. It never
// exceeds the element count of the array.
inline std::size_t block_length(const block_grid &g) { return g.b[0] * g.b[1] * g.b[2]; }

// Block count N = p[0] p[1] p[2]; false when it does not fit the size type.
bool block_count(const block_grid &g, std::size_t *count);

// Element count n[0] n[1] n[2]; false when it does not fit the size type.
bool element_count(const block_grid &g, std::size_t *count);

}  // namespace patch

#endif
