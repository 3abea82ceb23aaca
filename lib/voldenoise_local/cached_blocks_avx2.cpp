// add_cached_blocks for f = 1 with AVX2, built with -mavx2 and called only
// where the processor has it: the centre's 27 buffer elements stay in nine
// registers, a block row of three in each (fourth lane unused, never loaded
// from or stored to memory), from the first candidate to the last; every
// element still receives the same operations in the same order. Only blocks
// reaching outside go through memory.
#include "voldenoise_local/cached_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "denoise_common/block_geometry.h"
#include "denoise_common/block_kernels.h"

namespace voxbox::detail {

void add_cached_blocks_avx2_f1(const voldenoise_local_slab_task &t, const candidate *c, std::size_t n,
                               double *buffer, double &wmax_out, double &total_out) {
  constexpr int rows = 9;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const __m256i three = _mm256_setr_epi64x(-1, -1, -1, 0);
  const double *volume = t.volume;
  const bool rician = t.rician;
  double wmax = wmax_out, total = total_out;
  std::size_t i = 0;
  while (i < n) {
    __m256d sum[rows];
    for (int r = 0; r < rows; ++r) sum[r] = _mm256_maskload_pd(buffer + 3 * r, three);
    for (; i < n; ++i) {
      const double w = c[i].distance;
      if (!(w > 0)) {
        if (wmax < w) wmax = w;
        continue;
      }
      if (!block_inside(c[i].x, c[i].y, c[i].z, 1, t.nx, t.ny, t.nz)) break;
      if (wmax < w) wmax = w;
      const double *corner = volume + linear(c[i].x - 1, c[i].y - 1, c[i].z - 1, t.nx, t.ny);
      const __m256d weight = _mm256_set1_pd(w);
      for (int r = 0; r < rows; ++r) {
        const __m256d v = _mm256_maskload_pd(corner + (r / 3) * plane + (r % 3) * nx, three);
        sum[r] = _mm256_add_pd(sum[r], _mm256_mul_pd(rician ? _mm256_mul_pd(v, v) : v, weight));
      }
      total = total + w;
    }
    for (int r = 0; r < rows; ++r) _mm256_maskstore_pd(buffer + 3 * r, three, sum[r]);
    if (i < n) {
      // A positive weight whose block reaches outside.
      const double w = c[i].distance;
      if (wmax < w) wmax = w;
      add_weighted_block(t.volume, c[i].x, c[i].y, c[i].z, 1, buffer, w, t.nx, t.ny, t.nz,
                         t.rician);
      total = total + w;
      ++i;
    }
  }
  wmax_out = wmax;
  total_out = total;
}

}  // namespace voxbox::detail
