/*
 * Plain loops whose order of additions fixes the rounding, so reordering them could change result
 * bits.
 */
#include "eigpairfield/vector_kernels.h"

#include <cmath>

namespace voxbox::detail {

void mtimes_mv(double *y, const double *A, const double *x, std::uint64_t m, std::uint64_t n) {
  if (m == 0) return;
  // Assigning column 0 instead of adding it to +0.0 keeps the sign of a -0.0 product.
  for (std::uint64_t r = 0; r < m; ++r) y[r] = A[r] * x[0];
  for (std::uint64_t j = 1; j < n; ++j)
    for (std::uint64_t r = 0; r < m; ++r) y[r] = A[j * m + r] * x[j] + y[r];
}

double dot_vv(const double *p, const double *q, std::uint64_t n) {
  double s = +0.0;
  for (std::uint64_t i = 0; i < n; ++i) s = s + p[i] * q[i];
  return s;
}

void mtimes_sv(double *v, double s, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) v[i] = v[i] * s;
}

double norm_v(const double *v, std::uint64_t n) {
  // An empty v gives 0; {3, 4} sums to 25 and gives 5.
  double s = +0.0;
  for (std::uint64_t i = 0; i < n; ++i) s = s + v[i] * v[i];
  return std::sqrt(s);
}

}  // namespace voxbox::detail
