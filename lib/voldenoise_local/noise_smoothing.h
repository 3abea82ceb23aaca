// Smoothing of the raw noise map: a separable mean over the positive values
// of an 11-position window along x, then y, then z. Voxels where the map is 0
// (no estimate) stay 0, so the smoothing spreads estimates only across
// voxels that have one.
#ifndef VOXBOX_VOLDENOISE_LOCAL_NOISE_SMOOTHING_H
#define VOXBOX_VOLDENOISE_LOCAL_NOISE_SMOOTHING_H

#include <cstdint>

#include "core/call_control.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// Window radius used by the adaptive denoiser.
constexpr std::int32_t noise_smoothing_radius = 5;

// noise_map -> smoothed along x, smoothed -> scratch along y, scratch ->
// smoothed along z. All three arrays hold nx*ny*nz doubles and must not
// overlap; scratch needs no particular contents. Window positions outside the
// volume are reflected as the block distances reflect them, and reflected
// again while they stay outside, so any extent >= 1 works with any radius.
// Each pass is shared among threads by lines along its axis (line_parts.h)
// and stops early when the call's control asks.
void smooth_noise_map(const double *noise_map, double *smoothed, double *scratch,
                      std::int32_t radius, std::int32_t nx, std::int32_t ny, std::int32_t nz,
                      unsigned threads = 0,
                      call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
