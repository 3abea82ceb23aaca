// Separable box sums: every element of an m x n column-major image replaced by
// the sum over a (2 rv + 1) x (2 rh + 1) window centred on it, the window cut
// off at the image border. Each pass is a running sum followed by differences
// of it, so the cost per element does not depend on the radii.
//
// Any sizes and radii are accepted: a radius at or beyond the image extent
// acts as the largest useful one (the window then spans the whole extent), and
// an empty image is left as it is. No kernel reads or writes outside the m * n
// elements of its arrays. The horizontal pass writes every NaN as the
// positive quiet NaN (core/canonical_nan.h), so the bits of the box sums
// never depend on the order in which the compiler put the operands of an
// addition.
#ifndef VOXBOX_WINDOWSUM_WINDOWSUM_PLAIN_H
#define VOXBOX_WINDOWSUM_WINDOWSUM_PLAIN_H

#include <cstddef>

namespace voxbox::detail {

class call_control;

// Vertical pass with radius r. work: m doubles of scratch (each column is
// finished before the next); dst may be src.
void windowsum_vdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                    std::size_t r);

// Horizontal pass with radius r. work: m * n doubles of scratch; dst may be src.
void windowsum_hdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                    std::size_t r);

// Vertical pass from src into dst, then horizontal pass in place, on one work
// array; a control, when given, is told of the first pass (a unit of work)
// and checked before the second.
void windowsum_plain(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                     std::size_t rv, std::size_t rh, call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
