// Small dense kernels on vectors and column-major matrices of doubles. Sums
// start from +0.0 and run in increasing index order, so results are the same
// to the last bit wherever the build keeps IEEE double arithmetic unfused.
#ifndef VOXBOX_EIGPAIRFIELD_VECTOR_KERNELS_H
#define VOXBOX_EIGPAIRFIELD_VECTOR_KERNELS_H

#include <cstdint>

namespace voxbox::detail {

// y = A*x for an m x n column-major A; n must be at least 1 (the first column
// initialises y).
void mtimes_mv(double *y, const double *A, const double *x, std::uint64_t m, std::uint64_t n);

// Sum of p[i]*q[i].
double dot_vv(const double *p, const double *q, std::uint64_t n);

// v = s*v in place.
void mtimes_sv(double *v, double s, std::uint64_t n);

// Square root of the sum of v[i]^2.
double norm_v(const double *v, std::uint64_t n);

}  // namespace voxbox::detail

#endif
