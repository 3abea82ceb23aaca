// The whole of voldenoise: local maps, the blockwise slab workers, their
// merge and the estimate, for a region of a volume (the whole volume being
// one region of itself). voxbox::voldenoise runs it with the slabs on
// threads; the run is open here so that tests can compare that with the
// slabs run one after another.
#ifndef VOXBOX_VOLDENOISE_VOLDENOISE_SERVE_H
#define VOXBOX_VOLDENOISE_VOLDENOISE_SERVE_H

#include "denoise_common/slab_workers.h"
#include "voxbox/denoise.h"

namespace voxbox::detail {

void voldenoise_serve(const voxbox::volume_region &region, const voxbox::volume_box &box,
                      const voxbox::voldenoise_params &params, double *out, const denoise_run &run);
void voldenoise_serve(const voxbox::volume_view &volume, const voxbox::voldenoise_params &params,
                      double *out, const denoise_run &run);

}  // namespace voxbox::detail

#endif
