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

}  // namespace voxbox

#endif
