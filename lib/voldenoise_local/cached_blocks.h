// The adaptive worker's second pass over a centre's candidates: their blocks
// added into the centre's block buffer with their weights.
#ifndef VOXBOX_VOLDENOISE_LOCAL_CACHED_BLOCKS_H
#define VOXBOX_VOLDENOISE_LOCAL_CACHED_BLOCKS_H

#include <cstddef>
#include <cstdint>

#include "voldenoise_local/voldenoise_local_slab.h"

namespace voxbox::detail {

// A similar candidate as the first pass keeps it for the second.
struct candidate {
  int32_t x, y, z;
  double distance;  // plain block distance to the centre; in the second pass its weight
};

// Takes the weighted candidates of a centre's second pass (weights in place
// of their distances) in visiting order: wmax is raised to each weight, and
// each positive weight adds its block into buffer (as add_weighted_block)
// and itself to total.
using add_cached_blocks_fn = void (*)(const voldenoise_local_slab_task &t, const candidate *c,
                                      std::size_t n, double *buffer, double &wmax, double &total);

// The plain instance for half-size f; and for f = 1 one built for AVX2
// (x86-64 only, where the processor has it) that keeps the centre's buffer
// in registers. Both give the same bits.
add_cached_blocks_fn add_cached_blocks_plain(int32_t f);
void add_cached_blocks_avx2_f1(const voldenoise_local_slab_task &t, const candidate *c, std::size_t n,
                               double *buffer, double &wmax, double &total);

// The one this processor runs for half-size f (core/cpu.h decides).
add_cached_blocks_fn pick_add_cached_blocks(int32_t f);

}  // namespace voxbox::detail

#endif
