// Block distances of one centre to many candidates at once, for the search
// loops of the workers.
#ifndef VOXBOX_VOLDENOISE_BLOCK_BATCH_H
#define VOXBOX_VOLDENOISE_BLOCK_BATCH_H

#include <cstddef>
#include <cstdint>

namespace voxbox::detail {

// distances[m] = block_distance between the blocks centred at linear indices
// centre and candidates[m], for m < count, where every one of these blocks
// lies wholly inside the volume (no mirroring needed). Several candidates run
// side by side, each keeping block_distance's order of additions, so every
// result has exactly its bits.
void block_distances_inside(const double *volume, std::ptrdiff_t centre,
                            const std::ptrdiff_t *candidates, int32_t count, int32_t f, int32_t nx,
                            int32_t ny, double *distances);

}  // namespace voxbox::detail

#endif
