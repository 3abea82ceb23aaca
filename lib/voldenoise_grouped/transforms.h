// The small exact transforms of the grouped filter: orthonormal DCT-II
// matrices (their cosines from a fixed series, not the C library's, so the
// bits are the same everywhere), the separable Kaiser window, and the DCT
// along one axis of an array in a fixed order of operations.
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
// (outer, inner) as l = o * inner + q with offset o * outer_stride + q.
struct axis_lines {
  std::int32_t n;
  std::ptrdiff_t stride;
  std::int32_t outer, inner;
  std::ptrdiff_t outer_stride;
};

// The orthonormal DCT-II of n points by even-odd splits.
// For even n, with u_i = x_i + x_{n-1-i} and v_i = x_i - x_{n-1-i} (i < n/2),
// output 2j + 1 is sum_i (s D_n[2j + 1][i]) v_i, D_n the matrix of n points
// and s the scale so far (1 at the start), and the even outputs are the
// transform of u on n/2 points at the scale s * sqrt(0.5), split again while
// the length is even; at the last, odd length, the outputs are sum_i
// (s D_n[k][i]) x_i. The inverse is the transpose, taken in the opposite
// order: the even part's inverse a and b_i = sum_j (s D_n[2j + 1][i]) y_{2j+1}
// give x_i = a_i + b_i and x_{n-1-i} = a_i - b_i. Every sum of products runs
// in index order from the first product: the bits are the same everywhere.
class dct_plan {
 public:
  explicit dct_plan(std::int32_t n);
  std::int32_t size() const { return n_; }
  // Every line of `a` in `data` (a.n == size()) replaced by its transform.
  void apply(const axis_lines &a, bool inverse, double *data) const;

 private:
  // A split's odd part (m x m, row j for output 2j + 1), or the last, odd,
  // length's whole matrix (row k for output k).
  struct stage {
    std::int32_t n;
    std::vector<double> matrix;
  };
  std::int32_t n_;
  std::vector<stage> stages_;
  // Stage `at` on the rows x (in place), with scratch rows from work on.
  template <typename Lanes>
  void forward(std::size_t at, Lanes *x, Lanes *work) const;
  template <typename Lanes>
  void inverse(std::size_t at, Lanes *x, Lanes *work) const;
};

// `count` blocks of bx * by * bz elements (x fastest) interleaved: element e
// of block j at e * count + j. The separable 3-D transform of each, x, y then
// z forward, z, y then x inverse.
struct block_dct {
  dct_plan x, y, z;
  block_dct(std::int32_t bx, std::int32_t by, std::int32_t bz);
  void apply(double *blocks, std::int32_t count, bool inverse) const;
};

}  // namespace voxbox::detail

#endif
