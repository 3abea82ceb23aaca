// Accumulation kernel of patchscatter.
#ifndef VOXBOX_PATCH_ACCUMULATE_PATCHES_H
#define VOXBOX_PATCH_ACCUMULATE_PATCHES_H

#include "patch/block_grid.h"

namespace patch {

// Adds every column of the patch matrix held in b (at least L N elements, read
// in linear order) into out (n[0] x n[1] x n[2], column-major, already holding
// the start values, zeros for patchscatter) at its block's place. Blocks are
// added whole, positions in the order kx, then ky, then kz innermost, so every
// element's sum is formed in one fixed order and the result is reproducible
// to the bit. Runs on the calling thread only.
void accumulate_patches(const double *b, double *out, const block_grid &g);

}  // namespace patch

#endif
