// The body of similar_row, compiled once per instruction set (similarity.cpp,
// similarity_avx2.cpp). Internal linkage: code built for a wider instruction
// set must never be shared with the baseline code through the linker.
#ifndef VOXBOX_VOLDENOISE_LOCAL_SIMILARITY_ROW_H
#define VOXBOX_VOLDENOISE_LOCAL_SIMILARITY_ROW_H

#include <cstdint>

#include "voldenoise_local/candidate_lanes.h"
#include "voldenoise_local/similarity.h"
#include "denoise_common/selection.h"

namespace voxbox::detail {

namespace {

bool ratio_within(double numerator, double denominator, double low, double high) {
  if (denominator == 0) return false;
  const double r = numerator / denominator;
  return low < r && r < high;
}

inline bool similar(double value_n, double mean_c, double mean_n, double variance_c,
                    double variance_n, double volume_max) {
  if (!(value_n > 0)) return false;
  if (!(mean_n > statistics_floor && variance_n > statistics_floor)) return false;
  // The variance ratio only accompanies the second mean ratio.
  if (ratio_within(mean_c, mean_n, mean_ratio_low, mean_ratio_high)) return true;
  return ratio_within(volume_max - mean_c, volume_max - mean_n, mean_ratio_low, mean_ratio_high) &&
         ratio_within(variance_c, variance_n, variance_ratio_low, variance_ratio_high);
}

// The same test for four neighbouring candidates at once. A ratio whose
// denominator is 0 is infinite or NaN and so fails its bounds here as in
// similar().
VOXBOX_ALWAYS_INLINE void similar_lanes(const double *value_n,
                                                         const double *mean_n,
                                                         const double *variance_n,
                                                         const centre_statistics &c,
                                                         bool *flagged) {
  lane_vector value, mean, variance;
  load_lanes(&value, value_n);
  load_lanes(&mean, mean_n);
  load_lanes(&variance, variance_n);
  const lane_vector r1 = c.mean / mean, r2 = (c.volume_max - c.mean) / (c.volume_max - mean),
                    r3 = c.variance / variance;
  const auto ok = (value > 0) & (mean > statistics_floor) & (variance > statistics_floor) &
                  (((mean_ratio_low < r1) & (r1 < mean_ratio_high)) |
                   ((mean_ratio_low < r2) & (r2 < mean_ratio_high) & (variance_ratio_low < r3) &
                    (r3 < variance_ratio_high)));
  for (int l = 0; l < candidate_lanes; ++l) flagged[l] = ok[l] != 0;
}

// Groups of four from the row's start; a short last group moves back to end
// with the row. A row shorter than a group is tested one by one.
inline void similar_row_of(const double *value, const double *mean, const double *variance,
                           int32_t len, const centre_statistics &c, bool *similar_out) {
  if (len < candidate_lanes) {
    for (int32_t q = 0; q < len; ++q)
      similar_out[q] = similar(value[q], c.mean, mean[q], c.variance, variance[q], c.volume_max);
    return;
  }
  for (int32_t next = 0; next < len; next += candidate_lanes) {
    const int32_t q = next < len - candidate_lanes ? next : len - candidate_lanes;
    similar_lanes(value + q, mean + q, variance + q, c, similar_out + q);
  }
}

}  // namespace

}  // namespace voxbox::detail

#endif
