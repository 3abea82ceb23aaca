// The worker of voldenoise_local: filters the block centres of one slab with
// a strength each centre takes from its own most similar candidate.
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

// For each block centre (x, y, z), x and y the task's (every even x and y by default),
// z = first_slice, first_slice + 2, .. < end_slice, z outermost: a centre with
// a positive value and local mean and variance above 1e-5 finds the smallest
// centred distance s over its similar candidates (similarity.h; 1 when it is
// 0), weights the candidates exp(-d/s) (none beyond 3s), adds its own block
// with the largest weight (1 when none) and stores the average; with the
// switch on it records s, or 0 when no candidate was similar. Other centres
// store their block unfiltered and record nothing. Allocates its buffers once
// (may throw std::bad_alloc); never calls the host. Stops before a row of
// centres when the task's control asks.
void voldenoise_local_slab(const voldenoise_local_slab_task *task);

}  // namespace voxbox::detail

#endif
