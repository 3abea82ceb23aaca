// The default pilot of the grouped stage: voldenoise's estimate of the same
// volume, with the settings the MRI benchmark chose for it.
#ifndef VOXBOX_VOLDENOISE_GROUPED_FIRST_PASS_H
#define VOXBOX_VOLDENOISE_GROUPED_FIRST_PASS_H

#include "voxbox/control.h"
#include "voxbox/denoise.h"
#include "voxbox/grouped.h"

namespace voxbox::detail {

// voldenoise with search radius 5, block half-size 1, h = sigma and the
// call's Rician switch.
voldenoise_params first_pass_params(const voldenoise_grouped_params &params);

// The first pass, then the grouped stage on it; the first pass's share of the
// progress is its share of the usual cost.
void grouped_with_first_pass(const volume_view &volume, const voldenoise_grouped_params &params,
                             double *out, const control *c);

}  // namespace voxbox::detail

#endif
