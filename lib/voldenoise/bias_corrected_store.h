// How voldenoise stores a centre's averaged block: as store_block_average
// (block_kernels.h), with the Rician bias removed per position when the
// switch is on.
#ifndef VOXBOX_VOLDENOISE_BIAS_CORRECTED_STORE_H
#define VOXBOX_VOLDENOISE_BIAS_CORRECTED_STORE_H

#include <cstdint>

namespace voxbox::detail {

// As store_block_average; with rician on the value added is sqrt(t) for
// t = buffer[e]/total_weight - bias when t > 0, else 0 (NaN included); the
// cover still counts.
void store_block_average_corrected(double *estimate_sum, double *cover_count, int32_t x,
                                   int32_t y, int32_t z, int32_t f, const double *buffer,
                                   double total_weight, int32_t nx, int32_t ny, int32_t nz,
                                   double bias, bool rician);

}  // namespace voxbox::detail

#endif
