// The worker of voldenoise: blockwise non-local means over the block centres
// of one slab of slices, with one noise level for the whole volume.
#ifndef VOXBOX_VOLDENOISE_VOLDENOISE_SLAB_H
#define VOXBOX_VOLDENOISE_VOLDENOISE_SLAB_H

#include "denoise_common/slab_task.h"

namespace voxbox::detail {

struct voldenoise_slab_task : slab_task {
  double h;  // noise level, > 0
};

// Block centres (x, y, z) with x and y the task's (every even x and y by default) and
// z = first_slice, first_slice + 2, .. < end_slice, z outermost. Each centre
// with local mean and variance above 1e-5 compares the candidates of its
// search window that pass the preselection, weights them exp(-d/h^2), adds
// its own block with the largest weight (1 when none) and stores the average
// with the bias 2*h*h removed when the switch is on; other centres store their
// own block unfiltered. Allocates its scratch once (may throw
// std::bad_alloc); never calls the host. Stops before a row of centres when
// the task's control asks.
void voldenoise_slab(const voldenoise_slab_task *task);

}  // namespace voxbox::detail

#endif
