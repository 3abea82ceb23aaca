// The worker of voldenoise: blockwise non-local means over the block centres
// of one slab of slices, with one noise level for the whole volume.
#ifndef VOXBOX_VOLDENOISE_VOLDENOISE_SLAB_H
#define VOXBOX_VOLDENOISE_VOLDENOISE_SLAB_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "voldenoise/preselect.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_task.h"

namespace voxbox::detail {

struct voldenoise_slab_task : slab_task {
  double h;  // noise level, > 0
};

// voldenoise's filter of block centres (slab_workers.h). Each centre with
// local mean and variance above 1e-5 compares the candidates of its search
// window that pass the preselection, weights them exp(-d/h^2), adds its own
// block with the largest weight (1 when none) and stores the average with the
// bias 2*h*h removed when the switch is on; other centres store their own
// block unfiltered.
struct voldenoise_centres {
  using task = voldenoise_slab_task;
  // What a thread keeps from centre to centre: obtained once, never per centre.
  struct scratch {
    explicit scratch(const task &t);  // may throw std::bad_alloc
    preselect_fn preselect_row;
    std::vector<int32_t> accepted;         // preselected offsets of one search row
    std::vector<std::ptrdiff_t> index;     // gathered candidates, in search order
    std::vector<int32_t> coords;           // their x, y, z
    std::vector<double> distance;          // their block distances, then weights
    std::vector<std::ptrdiff_t> inside;    // those whose blocks need no mirroring...
    std::vector<int32_t> inside_slot;      // ...their place among the gathered...
    std::vector<double> inside_distance;   // ...and their distances
  };
  static double centre(const task &t, scratch &s, int32_t x, int32_t y, int32_t z, double *block);
  static void store(const task &t, slab_window w, int32_t x, int32_t y, int32_t z, const double *block,
                    double total);
};

}  // namespace voxbox::detail

#endif
