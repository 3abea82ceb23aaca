/*
 * Adds one averaged block to the running estimate sums and cover counts, or hands it to the plain
 * store when the Rician switch is off.
 */
#include "voldenoise/bias_corrected_store.h"

#include <cmath>
#include <cstddef>

#include "denoise_common/block_kernels.h"
#include "denoise_common/block_walk.h"

namespace voxbox::detail {

void store_block_average_corrected(double *estimate_sum, double *cover_count, int32_t x,
                                   int32_t y, int32_t z, int32_t f, const double *buffer,
                                   double total_weight, int32_t nx, int32_t ny, int32_t nz,
                                   double bias, bool rician) {
  if (!rician) {
    store_block_average(estimate_sum, cover_count, x, y, z, f, buffer, total_weight, nx, ny, nz);
    return;
  }
  for_each_inside_position(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    // With buffer 50, weight 2 and bias 9, t is 16 and 4 is added; with bias 30, t is -5 and 0 is
    // added.
    const double t = buffer[e] / total_weight - bias;
    estimate_sum[p] = estimate_sum[p] + (t > 0 ? std::sqrt(t) : 0.0);
    cover_count[p] = cover_count[p] + 1;
  });
}

}  // namespace voxbox::detail
