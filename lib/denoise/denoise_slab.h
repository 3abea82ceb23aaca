// The blockwise non-local means worker of voldenoise: filters the block
// centres of one slab of slices.
#ifndef VOXBOX_DENOISE_DENOISE_SLAB_H
#define VOXBOX_DENOISE_DENOISE_SLAB_H

#include <cstdint>

// One slab's work. The call's Rician switch travels in the record, so that
// nothing outlives a call.
struct slab_task {
  int32_t ny;
  int32_t nx;
  int32_t nz;
  const double *volume;        // read only
  const double *mean_map;      // read only
  const double *variance_map;  // read only
  double *estimate_sum;        // this slab's window of slices (slab_accumulators.h)
  double *cover_count;         // same window
  int32_t first_slice;
  int32_t end_slice;  // one past the slab's last slice
  int32_t v;          // search radius
  int32_t f;          // block half-size
  double h;           // noise level, > 0
  bool rician;
};

// Block centres (x, y, z) with x = 0, 2, .. < nx, y = 0, 2, .. < ny and
// z = first_slice, first_slice + 2, .. < end_slice, z outermost. Each centre
// with local mean and variance above 1e-5 compares the candidates of its
// search window that pass the preselection, weights them exp(-d/h^2), adds
// its own block with the largest weight (1 when none) and stores the average
// with the bias 2*h*h removed when the switch is on; other centres store their
// own block unfiltered. Allocates one block buffer (may throw
// std::bad_alloc); never calls the host.
void denoise_slab(const slab_task *task);

#endif
