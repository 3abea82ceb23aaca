/*
 * Smooths a noise map with a separable box mean, one pass per axis, averaging only positive values
 * so that zero voxels neither change nor dilute their neighbours.
 */
#include "denoise/adaptive/noise_smoothing.h"

#include <cstddef>

#include "denoise/shared/block_geometry.h"

namespace {

// One pass along an axis of extent n whose neighbours lie stride elements
// apart: the volume is seen as [outer][n][stride], and every voxel is written.
void smooth_pass(const double *in, double *out, std::int32_t radius, std::int32_t n,
                 std::ptrdiff_t stride, std::ptrdiff_t count) {
  const std::ptrdiff_t line_span = stride * n;
  for (std::ptrdiff_t base = 0; base < count; base += line_span) {
    for (std::int32_t t = 0; t < n; ++t) {
      for (std::ptrdiff_t i = 0; i < stride; ++i) {
        const double *line = in + base + i;
        const std::ptrdiff_t p = base + t * stride + i;
        if (in[p] == 0) {
          out[p] = 0;
          continue;
        }
        double sum = 0;
        int positives = 0;
        for (std::int32_t k = t - radius; k <= t + radius; ++k) {
          const double a = line[mirror_index(k, n) * stride];
          // With radius 1, a voxel of 4 between 0 and 2 becomes (4 + 2) / 2 = 3, not 2.
          if (a > 0) {
            sum += a;
            ++positives;
          }
        }
        // A negative or NaN voxel passes the zero test and may find no positive value; the divisor
        // 1 then gives 0 instead of 0/0.
        out[p] = sum / (positives > 0 ? positives : 1);
      }
    }
  }
}

}  // namespace

void smooth_noise_map(const double *noise_map, double *smoothed, double *scratch,
                      std::int32_t radius, std::int32_t nx, std::int32_t ny, std::int32_t nz) {
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  const std::ptrdiff_t count = plane * nz;
  if (count == 0) return;
  smooth_pass(noise_map, smoothed, radius, nx, 1, count);
  // A pass reads neighbours it has already written past, so input and output must differ;
  // alternating buffers leaves the result in smoothed.
  smooth_pass(smoothed, scratch, radius, ny, nx, count);
  smooth_pass(scratch, smoothed, radius, nz, plane, count);
}
