// patchscatter cut into tiles of the output. A line of the output runs along
// the first dimension: line (j, k) starts at out + n[0] (j + n[1] k). A tile
// is a box of ty x tz lines; it zeroes its lines and adds every block that
// reaches them, clipped to the tile, positions in the order kx, then ky, then
// kz. Each element thus receives the blocks covering it in position order
// whatever the tiles, and the bits equal those of one tile over the whole
// array, the plain order of patchscatter.
//
// Why tiles: blocks of neighbouring kx lie next to each other in the patch
// matrix, so a tile reads its blocks as a few runs along kx that the
// processor can stream, where the plain order jumps a block column's stride
// for each block. Tiles are also whole parts of the output, so threads can
// share them without changing a single addition.
#ifndef VOXBOX_PATCH_SCATTER_TILES_H
#define VOXBOX_PATCH_SCATTER_TILES_H

#include <cstddef>

#include "voxbox/patch.h"

namespace voxbox::detail::patch {

// Tiles of ty x tz lines (each at least 1; larger than the array means the
// whole extent), shared among OpenMP threads when built with OpenMP.
void scatter_tiled(const double *patches, const block_grid &g, double *out, std::size_t ty,
                   std::size_t tz, const control *c = nullptr);

}  // namespace voxbox::detail::patch

#endif
