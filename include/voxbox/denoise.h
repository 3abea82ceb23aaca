// Blockwise non-local-means denoising of 3-D volumes.
#ifndef VOXBOX_DENOISE_H
#define VOXBOX_DENOISE_H

#include <cstdint>

#include "voxbox/control.h"

namespace voxbox {

// A column-major nx x ny x nz volume (a 2-D one has nz = 1), fewer than 2^31
// voxels, each extent below 2^31 - 1024.
struct volume_view {
  const double *data;
  std::int32_t nx, ny, nz;
};

struct voldenoise_params {
  std::int32_t search_radius;  // v >= 0
  std::int32_t block_radius;   // f >= 0, (2f+1)^3 <= max(voxels, 2^20)
  double sigma;                // noise level h > 0
  bool rician;                 // magnitude data: remove the bias 2h^2
};

struct voldenoise_local_params {
  std::int32_t search_radius;  // as above
  std::int32_t block_radius;   // as above
  bool rician;                 // magnitude data: estimate and remove the bias per voxel
};

// out: nx x ny x nz, every voxel written; must not overlap the volume. An
// empty volume writes nothing. Work memory besides the output: about 4.5
// volumes for voldenoise, 5.5 for voldenoise_local (std::bad_alloc when it
// cannot be had). The slices are cut into up to eight slabs, each filtered on a thread
// of its own and merged in a fixed order, so the bits do not depend on the
// scheduling; two calls may run at once. The control (voxbox/control.h) may
// stop a call between two rows of block centres, which then throws
// voxbox::interrupted.
void voldenoise(const volume_view &volume, const voldenoise_params &params, double *out,
                const control *c = nullptr);
void voldenoise_local(const volume_view &volume, const voldenoise_local_params &params,
                      double *out, const control *c = nullptr);

}  // namespace voxbox

#endif
