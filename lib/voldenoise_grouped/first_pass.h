// The default pilot of the grouped stage: voldenoise's estimate of the same
// volume, refined by a lighter grouped pass, the settings the MRI benchmark
// chose for them.
#ifndef VOXBOX_VOLDENOISE_GROUPED_FIRST_PASS_H
#define VOXBOX_VOLDENOISE_GROUPED_FIRST_PASS_H

#include "voxbox/control.h"
#include "voxbox/denoise.h"
#include "voxbox/grouped.h"

namespace voxbox::detail {

// voldenoise with search radius 5, block half-size 1, h = sigma and the
// call's Rician switch.
voldenoise_params first_pass_params(const voldenoise_grouped_params &params);

// The grouped pass on voldenoise's estimate: the call's sizes, but a step one
// larger (at most the block size) and three quarters of the group size.
voldenoise_grouped_params pilot_pass_params(const voldenoise_grouped_params &params);

// The first pass, the pilot pass on it, then the call's grouped stage on
// that; each pass's share of the progress is its share of the usual cost.
void grouped_with_first_pass(const volume_view &volume, const voldenoise_grouped_params &params,
                             double *out, const control *c);

}  // namespace voxbox::detail

#endif
