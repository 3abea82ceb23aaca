// Separable box sums: every element of an m x n column-major image replaced by
// the sum over a (2 rv + 1) x (2 rh + 1) window centred on it, the window cut
// off at the image border. Each pass is a running sum followed by differences
// of it, so the cost per element does not depend on the radii.
//
// Any sizes and radii are accepted: a radius at or beyond the image extent
// acts as the largest useful one (the window then spans the whole extent), and
// an empty image is left as it is. No kernel reads or writes outside the m * n
// elements of its arrays.
#ifndef VOXBOX_SMOOTH_BOX_FILTERING_H
#define VOXBOX_SMOOTH_BOX_FILTERING_H

#include <cstddef>

// Vertical pass with radius r. work: m * n doubles of scratch; dst may be src.
void box_filtering_vdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                        std::size_t r);

// Horizontal pass with radius r. work: m * n doubles of scratch; dst may be src.
void box_filtering_hdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                        std::size_t r);

// Vertical pass from src into dst, then horizontal pass in place, on one work array.
void box_filtering(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                   std::size_t rv, std::size_t rh);

// The same sums, bit for bit (a NaN may carry another sign or payload, which
// the order of additions does not fix), in one sweep over the columns: each
// column's vertical sums feed the row running sums at once, and only the last
// min(2 rh + 2, n) columns of those are kept. Needs no m * n work array:
// allocates (min(2 rh + 2, n) + 9) * m doubles (std::bad_alloc when it
// cannot). dst must not overlap src. On processors other than x86-64 it runs
// the two plain passes on a work array instead.
//
// On x86-64 it uses the widest vectors the processor offers (AVX2 where
// present), or SSE2 alone when asked: the results are the same bits, NaN
// included.
enum class box_vectors { widest, sse2 };
void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src,
                         std::size_t rv, std::size_t rh, box_vectors vectors = box_vectors::widest);

#endif
