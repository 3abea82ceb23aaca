// Box sums: every element of an m x n column-major image replaced by the sum
// over a (2 rv + 1) x (2 rh + 1) window centred on it, cut off at the border.
#ifndef VOXBOX_WINDOWSUM_H
#define VOXBOX_WINDOWSUM_H

#include <cstddef>

namespace voxbox {

// out: m x n, must not overlap image. Any radii; an empty image writes nothing.
// Allocates (min(2 rh + 2, n) + 10) columns of work (std::bad_alloc when it
// cannot).
void windowsum(const double *image, std::size_t m, std::size_t n, std::size_t rv, std::size_t rh,
               double *out);

}  // namespace voxbox

#endif
