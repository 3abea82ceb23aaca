// voldenoise_local's filter of block centres (slab_workers.h): each centre
// takes its filtering strength from its own most similar candidate.
#ifndef VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_CENTRES_H
#define VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_CENTRES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "voldenoise_local/cached_blocks.h"
#include "voldenoise_local/similarity.h"
#include "voldenoise_local/voldenoise_local_distances.h"
#include "voldenoise_local/voldenoise_local_slab.h"
#include "denoise_common/slab_accumulators.h"

namespace voxbox::detail {

// Room for packing the candidates within the cut-off: their exponents and
// their places.
struct weigh_scratch {
  weigh_scratch() = default;
  explicit weigh_scratch(std::size_t n) : exponent(n), place(n) {}
  std::vector<double> exponent;
  std::vector<std::size_t> place;
};

// A centre with a positive value and local mean and variance above 1e-5
// finds the smallest centred distance s over its similar candidates
// (similarity.h; 1 when it is 0), weights the candidates exp(-d/s) (none
// beyond 3s), adds its own block with the largest weight (1 when none) and
// stores the average; with the switch on it records s, or 0 when no candidate
// was similar, in the task's centre noise. Other centres store their block
// unfiltered and record nothing.
struct voldenoise_local_centres {
  using task = voldenoise_local_slab_task;
  // What a thread keeps from centre to centre; the kernels with
  // instruction-set variants, chosen once.
  struct scratch {
    explicit scratch(const task &t);  // may throw std::bad_alloc
    similar_row_fn similar_row;
    group_distances_fn group;
    add_cached_blocks_fn add_cached_blocks;
    std::vector<candidate> cache;         // the similar candidates of the first pass
    weigh_scratch weights;
    std::unique_ptr<bool[]> row_similar;  // one search row's similarity
    std::vector<double> centre_storage;   // the centre's block, plain and centred
  };
  static double centre(const task &t, scratch &s, int32_t x, int32_t y, int32_t z, double *block);
  static void store(const task &t, slab_window w, int32_t x, int32_t y, int32_t z, const double *block,
                    double total);
};

}  // namespace voxbox::detail

#endif
