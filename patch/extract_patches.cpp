/*
 * Copies each block of a 3-D array into its own column of the output matrix. extract_patches
 * passes the call through PATCH_DISPATCH_ROWS to extract, whose template parameter B0 feeds the
 * row count of the innermost copy. Threads share out the first grid direction and need no lock,
 * since different grid positions write different columns.
 */
#include "patch/extract_patches.h"

#include "patch/block_rows.h"

namespace patch {

template <std::size_t B0>
static void extract(const double *x, double *out, const block_grid &g) {
  const std::size_t len = block_length(g);
  const std::size_t n0 = g.n[0], n1 = g.n[1];
  const std::size_t b0 = rows_per_column<B0>(g), b1 = g.b[1], b2 = g.b[2];
  const std::size_t p0 = g.p[0], p1 = g.p[1], p2 = g.p[2];
  // A signed loop counter suits every OpenMP runtime; p[0] never exceeds the
  // extent of an array that exists, so it fits.
  const long long px = static_cast<long long>(p0);
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1)
#endif
  for (long long kx = 0; kx < px; ++kx) {
    const std::size_t x0 = block_start(g, 0, static_cast<std::size_t>(kx));
    for (std::size_t ky = 0; ky < p1; ++ky) {
      const std::size_t y0 = block_start(g, 1, ky);
      for (std::size_t kz = 0; kz < p2; ++kz) {
        const std::size_t z0 = block_start(g, 2, kz);
        // The first grid direction runs fastest: with p0 = 4 and p1 = 3, position (1, 2, 1) is
        // column 1 + 4 * (2 + 3 * 1) = 21.
        double *col = out + len * (static_cast<std::size_t>(kx) + p0 * (ky + p1 * kz));
        for (std::size_t e = 0; e < b2; ++e)
          for (std::size_t c = 0; c < b1; ++c) {
            const double *src = x + x0 + n0 * ((y0 + c) + n1 * (z0 + e));
            double *dst = col + b0 * (c + b1 * e);
            for (std::size_t r = 0; r < b0; ++r) dst[r] = src[r];
          }
      }
    }
  }
}

void extract_patches(const double *x, double *out, const block_grid &g) {
  PATCH_DISPATCH_ROWS(g, extract, x, out, g);
}

}  // namespace patch
