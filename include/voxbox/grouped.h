// Grouped collaborative filtering of 3-D volumes: a second denoising stage
// that refines a first-pass estimate (the pilot, e.g. voldenoise's output).
//
// Every reference block (block_size^3 voxels, corners every `step` voxels,
// the last flush with the face) gathers the group_size blocks of its
// (2 search_radius + 1)^3 window of block positions (clipped at the faces)
// that are closest to it in the pilot (sum of squared differences; the
// reference first, ties to the lower linear index of the corner). The
// group's noisy blocks are transformed (an orthonormal 3-D DCT-II per block,
// then one across the group), each coefficient is scaled by the Wiener gain
// P^2 / (P^2 + sigma^2), P the pilot's coefficient, and transformed back.
// Each block returns to its place weighted by 1 / (sigma^2 sum of the
// squared gains) times a separable Kaiser window; each voxel's estimate is
// the weighted mean of what reaches it. A volume shorter than block_size on
// an axis uses blocks of its extent there; a window with fewer than
// group_size positions makes a smaller group.
//
// With the Rician switch on, the magnitudes are first taken to a domain where
// their noise has a standard deviation close to 1 (a variance-stabilising
// transform tabulated from the Rice distribution, in units of sigma), the
// pilot, read as an amplitude estimate, to the expected transformed value of
// that amplitude, the filter runs there with sigma = 1, and the estimate is
// taken back by the exact unbiased inverse (the amplitude whose expected
// transformed value it is). With the switch off the filter runs on the data
// as given with sigma as given.
#ifndef VOXBOX_GROUPED_H
#define VOXBOX_GROUPED_H

#include <cstdint>

#include "voxbox/control.h"
#include "voxbox/denoise.h"

namespace voxbox {

struct voldenoise_grouped_params {
  double sigma;                    // noise level 1e-100 .. 1e100 (Rician: of each of the two Gaussian parts)
  bool rician;                     // magnitude data
  std::int32_t block_size = 4;     // reference blocks of block_size^3 voxels, >= 1
  std::int32_t step = 3;           // reference block grid step, 1 .. block_size
  std::int32_t search_radius = 5;  // (2r+1)^3 search window of block positions, >= 0
  std::int32_t group_size = 32;    // K most similar blocks per group, the reference included, >= 1
  double kaiser_beta = 4.0;        // aggregation window, 0 .. 700
};

// pilot: a first-pass estimate with the volume's extents, read only; null
// for ours: voldenoise's (search radius 5, block half-size 1, h = sigma, the
// same Rician switch), refined by this stage with a step one larger (at most
// the block size) and three quarters of the group size, computed first into
// two more volumes of work memory (the call then costs about 1.5 stages and
// a voldenoise call). out:
// nx x ny x nz, every voxel written; must overlap neither input. An empty
// volume writes nothing; parameters out of range throw std::invalid_argument.
// Work memory besides the output: with the Rician switch on, two volumes
// (the transformed data and pilot); for the aggregation, the windows of
// numerators and denominators of the slabs of reference rows, at most four
// volumes (two for a volume of fewer than 2 (b + 2r) slices, b the block
// extent on z, r the search radius); and per thread 3 K b^3 doubles for
// the group's stacks (b^3 the block's voxels), 2 (2r + 1)^3 for its
// window's candidates, and the DCTs across the groups, up to K^3 / 3 (K at
// most the positions of a window). std::bad_alloc when it cannot be had.
// The slabs (at most 16, so at most 16 threads are busy) are filtered on the
// control's threads, each into its own window, and merged in slab order, so
// the bits do not depend on the thread count. The control may stop the call between two rows of reference
// blocks, which then throws voxbox::interrupted.
void voldenoise_grouped(const volume_view &volume, const double *pilot,
                        const voldenoise_grouped_params &params, double *out,
                        const control *c = nullptr);

// Volumes served in pieces (voxbox/denoise.h: volume_region, volume_box).
// The margin a region needs around the box it serves, on every side where
// the box does not reach the whole volume's face: the reference blocks whose
// groups can reach the box and their search windows' blocks, 2 r + b - 1
// (r the search radius, b the block size).
std::int64_t voldenoise_grouped_margin(const voldenoise_grouped_params &params);

// out: box.nx x box.ny x box.nz, the box's voxels with exactly the bits that
// voldenoise_grouped of the whole volume gives them, whatever the box and
// however many regions serve the volume. pilot_region: the pilot's voxels of
// the region (its extents; not null). The region must lie in the whole
// volume and hold the box and its margin, clipped to the whole volume
// (std::invalid_argument otherwise); an empty box writes nothing. Only the
// groups that can reach the box are filtered. Work memory: with the Rician
// switch on, two regions; the slabs' windows cut to the box, at most three
// boxes each of numerators and denominators; and per thread as above. The
// threads and the control as above.
void voldenoise_grouped_region(const volume_region &region, const volume_box &box,
                               const double *pilot_region, const voldenoise_grouped_params &params,
                               double *out, const control *c = nullptr);

}  // namespace voxbox

#endif
