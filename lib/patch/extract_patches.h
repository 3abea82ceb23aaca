// Extraction kernel of patchgather.
#ifndef VOXBOX_PATCH_EXTRACT_PATCHES_H
#define VOXBOX_PATCH_EXTRACT_PATCHES_H

#include "patch/block_grid.h"

namespace patch {

// Copies every block of the grid out of x (n[0] x n[1] x n[2], column-major)
// into its column of the L x N patch matrix out: block (kx, ky, kz) goes to
// column kx + p[0] (ky + p[1] kz), element (r, c, e) of a block to row
// r + b[0] (c + b[1] e). With OpenMP the (ky, kz) pairs are shared out in
// contiguous ranges; each writes its own columns, so any thread count gives
// the same bits.
void extract_patches(const double *x, double *out, const block_grid &g);

}  // namespace patch

#endif
