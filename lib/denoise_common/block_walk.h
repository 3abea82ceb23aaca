// Walks over the elements of blocks in element order (z offset outermost, x
// innermost), the order every block distance adds its terms in, and the one
// step those distances repeat. Internal linkage, as block_geometry.h.
#ifndef VOXBOX_DENOISE_COMMON_BLOCK_WALK_H
#define VOXBOX_DENOISE_COMMON_BLOCK_WALK_H

#include <cstddef>
#include <cstdint>

#include "core/portability.h"
#include "denoise_common/block_geometry.h"

namespace voxbox::detail {

// sum = sum + (a - b)^2, the step of every block distance; for doubles and
// for lanes of them alike (a may be a double against lanes b). Operands by
// reference, so that lanes never cross a call boundary by value.
template <class S, class A, class B>
VOXBOX_ALWAYS_INLINE static void add_squared_difference(S &sum, const A &a,
                                                                        const B &b) {
  const S d = a - b;
  sum = sum + d * d;
}

// visit(e, offset) for each element e of a block of half-size f that lies
// wholly inside the volume; offset counts from the block's first voxel.
template <int F, class Visit>
VOXBOX_ALWAYS_INLINE static void for_each_inside_element(
    int32_t half, std::ptrdiff_t nx, std::ptrdiff_t plane, Visit &&visit) {
  const int32_t f = half_size<F>(half);
  std::size_t e = 0;
  for (int32_t k = 0; k <= 2 * f; ++k)
    for (int32_t j = 0; j <= 2 * f; ++j) {
      const std::ptrdiff_t row = k * plane + j * nx;
      for (int32_t i = 0; i <= 2 * f; ++i, ++e) visit(e, row + i);
    }
}

// visit(e, p) for each element e of the L blocks of half-size f around
// (xs[l], ys[l], zs[l]) together, p[l] the linear index of block l's element,
// mirrored where it lies outside. For F >= 0 the mirrored x coordinates are
// looked up once per block rather than once per row.
template <int F, int L, class Visit>
VOXBOX_ALWAYS_INLINE static void for_each_mirrored_element(
    const int32_t *xs, const int32_t *ys, const int32_t *zs, int32_t half, int32_t nx,
    int32_t ny, int32_t nz, Visit &&visit) {
  const int32_t f = half_size<F>(half);
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  constexpr int table = F >= 0 ? 2 * F + 1 : 1;
  int32_t mirrored_x[L][table];
  if (F >= 0)
    for (int l = 0; l < L; ++l)
      for (int32_t i = -f; i <= f; ++i) mirrored_x[l][i + f] = mirror_index(xs[l] + i, nx);
  std::size_t e = 0;
  for (int32_t k = -f; k <= f; ++k)
    for (int32_t j = -f; j <= f; ++j) {
      std::ptrdiff_t row[L];
      for (int l = 0; l < L; ++l)
        row[l] = plane * mirror_index(zs[l] + k, nz) + nx * mirror_index(ys[l] + j, ny);
      for (int32_t i = -f; i <= f; ++i, ++e) {
        std::ptrdiff_t p[L];
        for (int l = 0; l < L; ++l)
          p[l] = row[l] + (F >= 0 ? mirrored_x[l][i + f] : mirror_index(xs[l] + i, nx));
        visit(e, static_cast<const std::ptrdiff_t *>(p));
      }
    }
}

// visit(p, e) for every element e of the block of half-size f around
// (x, y, z), in element order: p its position's linear index, or -1 where the
// position lies outside the volume (no mirroring).
template <class Visit>
static inline void for_each_block_position(int32_t x, int32_t y, int32_t z, int32_t f,
                                           int32_t nx, int32_t ny, int32_t nz, Visit &&visit) {
  std::ptrdiff_t e = 0;
  for (int32_t k = -f; k <= f; ++k) {
    const int32_t zz = z + k;
    for (int32_t j = -f; j <= f; ++j) {
      const int32_t yy = y + j;
      const bool row_inside = zz >= 0 && zz < nz && yy >= 0 && yy < ny;
      for (int32_t i = -f; i <= f; ++i, ++e) {
        const int32_t xx = x + i;
        visit(row_inside && xx >= 0 && xx < nx ? linear(xx, yy, zz, nx, ny) : std::ptrdiff_t{-1}, e);
      }
    }
  }
}

// visit(p, e) for every position p of the block that lies inside the volume,
// in element order; e counts the skipped outside positions too.
template <class Visit>
static inline void for_each_inside_position(int32_t x, int32_t y, int32_t z, int32_t f,
                                            int32_t nx, int32_t ny, int32_t nz, Visit &&visit) {
  for_each_block_position(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    if (p >= 0) visit(p, e);
  });
}

}  // namespace voxbox::detail

#endif
