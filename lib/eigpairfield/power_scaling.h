// Power-of-two scaling of one element's power iteration, so that a matrix or
// a start vector far from 1 in magnitude neither overflows nor underflows the
// squared norm. Internal linkage: the lane files built for wider instruction
// sets include it too (it calls only the C functions ldexp, ilogb and fabs).
//
// The bounds, with m the largest |entry| of the matrix and ms the largest
// |component| of the start vector:
// - From the second step on, the iterate x is a unit vector: every product
//   a*x lies within m, |A x| <= |A|_F <= 3m, and the squared norm
//   s^2 = sum (A x)_r^2 <= 9 m^2 stays below 2^1020 while m <= 2^508. At the
//   other end s^2 loses bits below 2^-1022 and becomes 0 (a NaN result) below
//   2^-1075; once converged |A x| is the dominant |eigenvalue|, which is at
//   least m for a symmetric matrix, so m >= 2^-510 keeps s^2 >= 2^-1020 (a
//   small component's subnormal square then moves s^2 by a fraction of an ulp).
// - The first step multiplies the start vector as given: |A s| <= 3 sqrt(3)
//   m ms and s^2 <= 27 (m ms)^2 < 2^1023 while m ms <= 2^509; m ms >= 2^-511
//   is the guard above at the lower end. A unit start (the default one, a
//   warm start: ms in [1/sqrt(3), 1]) stays inside whenever m is inside.
// - The normalisation of the start alone (a cap of 0): its squared norm is at
//   most 3 ms^2 < 2^1022 for ms <= 2^510 and at least 2^-1022 for
//   ms >= 2^-511.
// Outside its bounds the matrix is multiplied by 2^-ilogb(m), which brings m
// into [1, 2); a start outside the first step's bounds is multiplied by
// 2^-ilogb(ms) after the matrix has been, which brings m ms into [1, 4).
//
// A power of two multiplies exactly unless a number leaves the normal range,
// and every operation of a step commutes with it (the square root of 4^k v is
// 2^k sqrt(v), the reciprocal of 2^k s is 2^-k / s): the scaled element runs
// the iterates that the unscaled one would run without exponent limits, to the
// bit. The normalised product, and so the eigenvector, needs no correction;
// the norm is scaled back into the value, and the first step's y.s, which
// compares y with the start as given, by the start's factor. An element inside
// every bound is not touched and keeps its bits.
#ifndef VOXBOX_EIGPAIRFIELD_POWER_SCALING_H
#define VOXBOX_EIGPAIRFIELD_POWER_SCALING_H

#include <cfloat>
#include <cmath>

#include "core/portability.h"

namespace voxbox::detail {

// The element's matrix was multiplied by 2^-matrix and its start by 2^-start.
struct power_scale {
  int matrix, start;
};

static inline double larger_magnitude(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  return a > b ? a : b;
}

// The largest |entry| of a matrix and of a start vector, as trees of pairs
// (short dependency chains, no branch). A NaN may or may not pass; an element
// holding one has an all-NaN result, scaled or not.
static inline double largest_entry(const double *a) {
  const double m01 = larger_magnitude(a[0], a[1]), m23 = larger_magnitude(a[2], a[3]);
  const double m45 = larger_magnitude(a[4], a[5]), m67 = larger_magnitude(a[6], a[7]);
  const double m03 = m01 > m23 ? m01 : m23, m47 = m45 > m67 ? m45 : m67;
  const double m07 = m03 > m47 ? m03 : m47;
  return larger_magnitude(m07, a[8]);
}
static inline double largest_component(const double *s) {
  return larger_magnitude(larger_magnitude(s[0], s[1]), s[2]);
}

// Zeros, infinities and NaNs gain nothing from scaling.
static inline bool finite_nonzero(double m) { return m > 0.0 && m <= DBL_MAX; }

// The bounds above, on m and on m ms.
static inline bool matrix_outside(double m) { return m < 0x1p-510 || m > 0x1p508; }
static inline bool first_product_outside(double p) { return p < 0x1p-511 || p > 0x1p509; }
static inline bool start_alone_outside(double ms) { return ms < 0x1p-511 || ms > 0x1p510; }

// v times 2^e: a value computed in the scaled element back at the element's
// scale, or the reverse.
static inline double scale_back(double v, int e) { return e == 0 ? v : std::ldexp(v, e); }

// v[i] times 2^-e, exact for the normal range.
static inline void scale_down(double *v, int n, int e) {
  if (e != 0)
    for (int i = 0; i < n; ++i) v[i] = std::ldexp(v[i], -e);
}

// Scales matrix a (9 doubles) and start s (3) of one element in place into
// the bounds above.
static inline power_scale scale_power_problem(double *a, double *s) {
  power_scale e{0, 0};
  const double m = largest_entry(a);
  const double ms = largest_component(s);
  // The common case first, in few operations: it runs for every element. A
  // double product that overflows or underflows lands outside, as it should.
  if (VOXBOX_LIKELY(!matrix_outside(m) && !first_product_outside(m * ms))) return e;
  if (!finite_nonzero(m)) return e;
  if (matrix_outside(m)) e.matrix = std::ilogb(m);
  if (finite_nonzero(ms) && first_product_outside(scale_back(m, -e.matrix) * ms)) {
    e.matrix = std::ilogb(m);
    e.start = std::ilogb(ms);
  }
  scale_down(a, 9, e.matrix);
  scale_down(s, 3, e.start);
  return e;
}

// The start alone into the normalisation's bounds.
static inline void scale_start_alone(double *s) {
  const double ms = largest_component(s);
  if (finite_nonzero(ms) && start_alone_outside(ms)) scale_down(s, 3, std::ilogb(ms));
}

}  // namespace voxbox::detail

#endif
