// The small exact transforms of the grouped filter: orthonormal DCT-II
// matrices (their cosines from a fixed series, not the C library's, so the
// bits are the same everywhere), the separable Kaiser window, and the
// matrix-vector products along one axis of an array, each sum taken in
// index order from the first product.
#ifndef VOXBOX_VOLDENOISE_GROUPED_TRANSFORMS_H
#define VOXBOX_VOLDENOISE_GROUPED_TRANSFORMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxbox::detail {

// The n x n orthonormal DCT-II, row-major: row k, column i holds
// c_k cos(pi (2i + 1) k / (2n)), c_0 = sqrt(1/n), c_k = sqrt(2/n).
std::vector<double> dct_matrix(std::int32_t n);

// w_i = I0(beta sqrt(1 - t_i^2)) / I0(beta), t_i = (2i - (n - 1)) / (n - 1),
// i < n; {1} for n = 1.
std::vector<double> kaiser_window(std::int32_t n, double beta);

// The lines of `data` along one axis: `lines` lines of n elements, element i
// of line l at l_offset(l) + i * stride, where lines are numbered over
// (outer, inner) as l = o * inner + q with offset o * outer_stride + q. Each
// line is replaced by matrix * line (forward) or matrix^T * line (inverse),
// each element's sum in index order from the first product; `lines` is
// n * outer * inner doubles of scratch.
struct axis_lines {
  std::int32_t n;
  std::ptrdiff_t stride;
  std::int32_t outer, inner;
  std::ptrdiff_t outer_stride;
};
void transform_lines(const double *matrix, const axis_lines &a, bool inverse, double *data, double *line);

// Blocks of bx * by * bz elements, x fastest, one after another: the
// separable 3-D transform of each, x, y then z forward, z, y then x inverse.
struct block_dct {
  std::int32_t bx, by, bz;
  std::vector<double> mx, my, mz;
  block_dct(std::int32_t bx, std::int32_t by, std::int32_t bz);
  // lines: count * bx * by * bz doubles
  void apply(double *blocks, std::int32_t count, bool inverse, double *lines) const;
};

}  // namespace voxbox::detail

#endif
