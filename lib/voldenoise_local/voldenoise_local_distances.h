// Block distances of the adaptive worker: for one centre, the plain and the
// centred distance to each candidate block, computed together. The results
// have the bits of block_distance and centered_block_distance (the same values
// added in the same order); only the work is arranged differently: the
// centre's block is read once, four neighbouring candidates run side by side,
// and candidates at the border, which need mirroring, are batched too.
#ifndef VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_DISTANCES_H
#define VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_DISTANCES_H

#include <cstdint>

#include "voldenoise_local/voldenoise_local_slab.h"

namespace voxbox::detail {

// The centre's block in element order, mirrored where it reaches outside:
// its values and its values minus their local means, the two quantities the
// distances compare. Read once per centre, so that only candidate blocks
// need mirroring. Each points at (2f+1)^3 doubles the worker owns.
struct centre_block {
  double *plain, *centred;
};
void gather_centre_block(const voldenoise_local_slab_task &t, int32_t x, int32_t y, int32_t z,
                         const centre_block &c);

// Distances to the four candidates (x2 .. x2+3, y2, z2), whose blocks lie
// wholly inside the volume: plain[l] and centred[l] for candidate x2 + l.
using group_distances_fn = void (*)(const voldenoise_local_slab_task &t, const centre_block &c,
                                    int32_t x2, int32_t y2, int32_t z2, double *plain,
                                    double *centred);

// The instance for half-size f, plain or built for AVX2 (x86-64 only, where
// the processor has it); both give the same bits.
group_distances_fn group_distances_plain(int32_t f);
group_distances_fn group_distances_avx2(int32_t f);

// The one this processor runs (core/cpu.h decides).
group_distances_fn pick_group_distances(int32_t f);

// Distances to up to four candidates anywhere (mirrored where their blocks
// reach outside): xs[l], ys[l], zs[l] for l < count.
void mirrored_distances(const voldenoise_local_slab_task &t, const centre_block &c, const int32_t *xs,
                        const int32_t *ys, const int32_t *zs, int count, double *plain,
                        double *centred);

}  // namespace voxbox::detail

#endif
