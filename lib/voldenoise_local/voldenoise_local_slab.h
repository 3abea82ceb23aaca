// The task record of voldenoise_local's slabs (voldenoise_local_centres.h
// filters their centres), and its candidates' weight.
#ifndef VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_SLAB_H
#define VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_SLAB_H

#include <cstddef>

#include "denoise_common/slab_task.h"

namespace voxbox::detail {

struct voldenoise_local_slab_task : slab_task {
  double *centre_noise;  // switch on: one entry per centre (centre_noise.h); else null
  double volume_max;     // largest voxel value, never below 0
  // Similar candidates a centre keeps, with their distances, from its first
  // pass for its second. A centre with more computes the plain distances of
  // the rest again, with the same bits.
  std::size_t candidate_cache;
};

constexpr std::size_t voldenoise_local_candidate_cache = std::size_t(1) << 15;

// Weight of a candidate at block distance d for a centre whose smallest
// centred distance is s: 0 beyond 3s, exp(-d/s) otherwise.
double voldenoise_local_weight(double d, double s);

}  // namespace voxbox::detail

#endif
