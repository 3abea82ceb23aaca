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
// empty volume writes nothing. Work memory besides the output: two
// statistics maps and the slabs' block estimates and cover counts, about
// 2 + 2 (nz + 8 (2f - 1)) / nz volumes (4.25 for nz = 64, f = 1);
// voldenoise_local with the Rician switch on adds a quarter volume of
// per-centre strengths and the noise map (5.5). std::bad_alloc when it
// cannot be had. The slices are cut into up to eight slabs; their rows of
// block centres are filtered on the call's threads (control.h), each slab's
// stored into a window of its own in the order one thread would, and the
// windows merged in a fixed order, so the bits depend neither on the
// scheduling nor on the thread count; two calls may run at once. The control (voxbox/control.h) may
// stop a call between two rows of block centres, which then throws
// voxbox::interrupted.
void voldenoise(const volume_view &volume, const voldenoise_params &params, double *out,
                const control *c = nullptr);
void voldenoise_local(const volume_view &volume, const voldenoise_local_params &params,
                      double *out, const control *c = nullptr);

// Volumes served in pieces (larger than memory, or 2^31 voxels and more): a
// region holds the voxels (x .. x + view.nx - 1, y .., z ..) of a whole
// volume of whole_nx x whole_ny x whole_nz voxels (each extent below
// 2^31 - 1024; the whole count has no limit), x and y even.
struct volume_region {
  volume_view view;
  std::int32_t x, y, z;
  std::int32_t whole_nx, whole_ny, whole_nz;
};

// A box of voxels of the whole volume: (x .. x + nx - 1, y .., z ..).
struct volume_box {
  std::int32_t x, y, z, nx, ny, nz;
};

// The margin a region needs around the box it serves, on every side where the
// box does not reach the face of the whole volume: block centres up to f (the
// Rician noise map of voldenoise_local: f + 5) beyond the box, their search
// windows, their candidates' blocks, and one voxel more for the 3x3x3
// statistics (voldenoise: v + f + max(f, 1); voldenoise_local: v + 2f + 1,
// and 5 more with the Rician switch).
std::int64_t voldenoise_halo(const voldenoise_params &params);
std::int64_t voldenoise_local_halo(const voldenoise_local_params &params);

// out: box.nx x box.ny x box.nz, the box's voxels with exactly the bits that
// voldenoise (voldenoise_local) of the whole volume gives them, whatever the
// box and however many regions serve the volume. The region must hold the box
// and its halo, clipped to the whole volume. volume_max: the largest voxel
// value of the whole volume, or 0 when none is above 0 (NaN voxels skipped).
// Work memory: as the whole call's on a volume of the region's size; the
// threads and the control as above.
void voldenoise_region(const volume_region &region, const volume_box &box,
                       const voldenoise_params &params, double *out, const control *c = nullptr);
void voldenoise_local_region(const volume_region &region, const volume_box &box,
                             const voldenoise_local_params &params, double volume_max,
                             double *out, const control *c = nullptr);

// voldenoise_local and voldenoise_local_region that also give the noise they
// estimated: noise (the extents of out, overlapping neither the volume nor
// out) receives, with the Rician switch on, each voxel's noise standard
// deviation, the square root of the smoothed noise map its bias comes from,
// or 0 where no block centre left an estimate (background and flat parts);
// with the switch off no map is estimated and noise is all 0. out receives
// exactly the bits of the call without noise. A region's noise holds the bits
// of the whole call's on its box. Work memory and cost: as without noise.
void voldenoise_local_with_noise(const volume_view &volume, const voldenoise_local_params &params,
                                 double *out, double *noise, const control *c = nullptr);
void voldenoise_local_region_with_noise(const volume_region &region, const volume_box &box,
                                        const voldenoise_local_params &params, double volume_max,
                                        double *out, double *noise, const control *c = nullptr);

}  // namespace voxbox

#endif
