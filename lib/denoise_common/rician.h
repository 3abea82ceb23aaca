// Magnitude (Rician) data: a voxel's second moment exceeds its squared signal
// by twice the noise variance, the bias both denoisers remove.
#ifndef VOXBOX_DENOISE_COMMON_RICIAN_H
#define VOXBOX_DENOISE_COMMON_RICIAN_H

namespace voxbox::detail {

constexpr double rician_bias_factor = 2.0;

}  // namespace voxbox::detail

#endif
