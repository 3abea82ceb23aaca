// Box sums: every element of an m x n column-major image replaced by the sum
// over a (2 rv + 1) x (2 rh + 1) window centred on it, cut off at the border.
#ifndef VOXBOX_WINDOWSUM_H
#define VOXBOX_WINDOWSUM_H

#include <cstddef>

#include "voxbox/control.h"

namespace voxbox {

// out: m x n, must not overlap image. Any radii; an empty image writes nothing.
// Each sum is formed from running sums down the columns and then along the
// rows, in one fixed order, so the bits never vary; every NaN is written as
// the positive quiet NaN. On x86-64 one sweep in SSE2 or AVX2 vectors with
// (min(2 rh + 2, n) + 9) columns of work; elsewhere two passes over m n
// doubles of work (std::bad_alloc when the work cannot be had). The control
// (voxbox/control.h) may stop the call, which then throws voxbox::interrupted.
void windowsum(const double *image, std::size_t m, std::size_t n, std::size_t rv, std::size_t rh,
               double *out, const control *c = nullptr);

// The two passes windowsum is made of, for a caller that cuts an image too
// large for one call into chunks: windowsum_columns sums every column down
// on its own (radius rv), windowsum_rows every row along on its own (radius
// rh), and windowsum_rows of windowsum_columns of an image has exactly the
// bits of windowsum of it, NaN included. The rounding of the running sums
// carries along a whole line, so a chunk cut with a halo would not do: run
// the first pass on chunks of whole columns (m x any number of them) and the
// second on chunks of whole rows (any number of them x n), and every element
// gets the bits of the whole call.
//
// out: m x n, every element written; it may be image itself (in place). An
// empty image writes nothing. Work memory: m doubles (columns), m n doubles
// (rows); std::bad_alloc when it cannot be had. The control as above, asked
// once the pass is done.
void windowsum_columns(const double *image, std::size_t m, std::size_t n, std::size_t rv, double *out,
                       const control *c = nullptr);
void windowsum_rows(const double *image, std::size_t m, std::size_t n, std::size_t rh, double *out,
                    const control *c = nullptr);

}  // namespace voxbox

#endif
