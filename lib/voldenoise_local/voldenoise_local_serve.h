// The whole of voldenoise_local: local maps, the adaptive slab workers, the
// Rician bias map, the merge and the estimate. voxbox::voldenoise_local runs
// it on the call's threads with the full candidate cache; both are open
// here so that tests can choose the thread count and make centres overflow a
// small cache.
#ifndef VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_SERVE_H
#define VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_SERVE_H

#include <cstddef>

#include "voldenoise_local/voldenoise_local_slab.h"
#include "denoise_common/slab_workers.h"
#include "voxbox/denoise.h"

namespace voxbox::detail {

struct voldenoise_local_run : denoise_run {
  std::size_t candidate_cache = voldenoise_local_candidate_cache;
};

// For a region of a volume (the whole volume being one region of itself);
// volume_max null takes it from the region, which must then be the whole volume.
// noise: null, or the box's noise deviations (voldenoise_local_with_noise).
void voldenoise_local_serve(const voxbox::volume_region &region, const voxbox::volume_box &box,
                            const voxbox::voldenoise_local_params &params, const double *volume_max,
                            double *out, double *noise, const voldenoise_local_run &run);
void voldenoise_local_serve(const voxbox::volume_view &volume,
                            const voxbox::voldenoise_local_params &params, double *out, double *noise,
                            const voldenoise_local_run &run);

}  // namespace voxbox::detail

#endif
