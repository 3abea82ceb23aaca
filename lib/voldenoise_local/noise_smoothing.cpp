#include "voldenoise_local/noise_smoothing.h"

#include <algorithm>
#include <cstddef>

#include "denoise_common/block_geometry.h"
#include "denoise_common/line_parts.h"

namespace voxbox::detail {

namespace {

// One pass along an axis of extent n whose neighbours lie stride elements
// apart: the volume is seen as [outer][n][stride], and its lines along the
// axis are numbered outer * stride + i. Writes every voxel of lines
// first .. end - 1, each from its own line only.
void smooth_lines(const double *in, double *out, std::int32_t radius, std::int32_t n,
                  std::ptrdiff_t stride, line_part lines) {
  const std::ptrdiff_t line_span = stride * n;
  for (std::ptrdiff_t outer = lines.first / stride; outer * stride < lines.end; ++outer) {
    const std::ptrdiff_t base = outer * line_span;
    const std::ptrdiff_t i0 = std::max<std::ptrdiff_t>(lines.first - outer * stride, 0);
    const std::ptrdiff_t i1 = std::min<std::ptrdiff_t>(lines.end - outer * stride, stride);
    for (std::int32_t t = 0; t < n; ++t) {
      for (std::ptrdiff_t i = i0; i < i1; ++i) {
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
          if (a > 0) {
            sum += a;
            ++positives;
          }
        }
        out[p] = sum / (positives > 0 ? positives : 1);
      }
    }
  }
}

// The pass over all count / n lines, shared among threads.
void smooth_pass(const double *in, double *out, std::int32_t radius, std::int32_t n,
                 std::ptrdiff_t stride, std::ptrdiff_t count, unsigned threads, call_control *control) {
  run_line_parts(count / n, n, threads,
                 [&](line_part lines) { smooth_lines(in, out, radius, n, stride, lines); }, control);
}

}  // namespace

void smooth_noise_map(const double *noise_map, double *smoothed, double *scratch,
                      std::int32_t radius, std::int32_t nx, std::int32_t ny, std::int32_t nz,
                      unsigned threads, call_control *control) {
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  const std::ptrdiff_t count = plane * nz;
  if (count == 0) return;
  smooth_pass(noise_map, smoothed, radius, nx, 1, count, threads, control);
  smooth_pass(smoothed, scratch, radius, ny, nx, count, threads, control);
  smooth_pass(scratch, smoothed, radius, nz, plane, count, threads, control);
}

}  // namespace voxbox::detail
