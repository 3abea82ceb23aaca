// Counting kernels of patchtally.
#ifndef VOXBOX_PATCH_COUNT_COVERAGE_H
#define VOXBOX_PATCH_COUNT_COVERAGE_H

#include "patch/block_grid.h"

namespace patch {

// The blocks of a grid are products of one-dimensional ranges, so the number
// of blocks covering element (i, j, k) is cx[i] cy[j] cz[k], where cx[i]
// counts the first-dimension positions whose block covers index i, and so on.
// The counters hold cx, cy and cz one after the other.

// Number of counters: n[0] + n[1] + n[2]; false when it does not fit.
bool coverage_counter_count(const block_grid &g, std::size_t *count);

// Counts into the counters, which must all be zero on entry.
void count_coverage(const block_grid &g, std::size_t *counters);

// Writes every element's count as a double into out (n[0] x n[1] x n[2],
// column-major). Needs b[0] and b[1] b[2] below 2^53, which holds for any
// output that fits in memory; the counts are then exact.
void write_coverage(const block_grid &g, const std::size_t *counters, double *out);

}  // namespace patch

#endif
