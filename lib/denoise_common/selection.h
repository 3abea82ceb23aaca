// The bounds both denoisers select candidates with: a voxel whose local mean
// or variance is not above the floor is neither searched nor compared, and a
// candidate's ratios to its centre's statistics must lie strictly between a
// low bound and its reciprocal.
#ifndef VOXBOX_DENOISE_COMMON_SELECTION_H
#define VOXBOX_DENOISE_COMMON_SELECTION_H

namespace voxbox::detail {

constexpr double statistics_floor = 1e-05;
constexpr double mean_ratio_low = 0.95;
constexpr double mean_ratio_high = 1 / mean_ratio_low;
constexpr double variance_ratio_low = 0.5;
constexpr double variance_ratio_high = 1 / variance_ratio_low;

}  // namespace voxbox::detail

#endif
