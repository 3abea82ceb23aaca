// Per-voxel noise bias of magnitude (Rician) data: the smoothed noise map is
// corrected for the local signal-to-noise ratio before it becomes the bias
// that the adaptive denoiser subtracts from each voxel's second moment.
#ifndef VOXBOX_VOLDENOISE_LOCAL_RICIAN_BIAS_H
#define VOXBOX_VOLDENOISE_LOCAL_RICIAN_BIAS_H

#include <cmath>
#include <cstdint>

#include "core/call_control.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// Correction factor xi(theta) of magnitude data at signal-to-noise ratio
// theta. Values outside [0.001, 10] (where the approximation breaks down)
// become 1; NaN passes through, so an overflowing theta yields NaN.
double rician_correction_factor(double theta);

// The noise's standard deviation at a voxel whose smoothed map holds
// smoothed: its square root, or 0 where there is no estimate (0).
inline double noise_deviation(double smoothed) { return smoothed > 0 ? std::sqrt(smoothed) : 0.0; }

// Overwrites noise_map with the bias 2 * smoothed / xi(mean / sigma), sigma
// = noise_deviation(smoothed), wherever smoothed > 0 (0 where the bias is
// NaN); elsewhere noise_map is left as it is (0 there, since the smoothing
// keeps zeros). Shared among threads by lines (line_parts.h); stops early
// when the call's control asks.
void rician_bias_map(double *noise_map, const double *smoothed, const double *mean_map,
                     std::int32_t nx, std::int32_t ny, std::int32_t nz,
                     unsigned threads = 0,
                     call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
