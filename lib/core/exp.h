// The exponential the library uses instead of the C library's, whose last bit
// depends on which implementation the C library picks for the processor.
//
// Guarantee: exp_cr(x) is e^x correctly rounded to nearest (the double nearest
// the exact value), computed from x alone with IEEE basic operations and
// integer arithmetic, so its bits are the same on every machine and build.
// How it is established:
// - A fast path in double arithmetic has an error bound below 2^-69.8
//   relative, derived in exp.cpp (2^-70.56 is the largest error measured
//   with mpmath on 300,000 arguments). It returns only when an exact test
//   shows that 2^-68 cannot put e^x across a rounding midpoint: for all but
//   about 3 arguments in 10^5.
// - The remaining arguments, and every result near overflow or in the
//   subnormal range, take an accurate path in 192-bit fixed point whose error
//   is below 2^-154 relative (derived in exp_accurate.cpp). The published
//   exhaustive searches for the worst cases of the double exponential find no
//   normal e^x closer than about 2^-110 relative to a midpoint (the hardest
//   argument, 0x1.9e9cbbfd6080bp-31, is 2^-57.6 ulp from one): 44 bits of
//   margin. For subnormal results we know of no such search; a wrong
//   rounding there would need e^x within 2^-154 of a midpoint.
// - Tests hold both paths separately to mpmath: 1,000,000 arguments over the
//   whole range, thresholds, subnormal results, the hardest arguments known,
//   and the accurate path's unrounded value (tests/core/exp_test.cpp). Off
//   line, the fast path agreed with the accurate path on 2^28 random and
//   2^27 consecutive arguments.
// Special values follow the C standard: exp(NaN) is a quiet NaN,
// exp(-inf) = +0, exp(+inf) = +inf, exp(+-0) = 1; the result overflows to
// +inf above 0x1.62e42fefa39efp+9 and is +0 below -0x1.74910d52d3051p+9.
// No floating-point exception flags are promised.
#ifndef VOXBOX_CORE_EXP_H
#define VOXBOX_CORE_EXP_H

#include <cstddef>

namespace voxbox::detail {

double exp_cr(double x);

// y[i] = exp_cr(x[i]) for i < n, four at a time where the processor allows;
// y may be x.
void exp_cr_array(const double *x, double *y, std::size_t n);

}  // namespace voxbox::detail

#endif
