// The two paths of exp_cr and what the scalar and vector fast paths share.
#ifndef VOXBOX_CORE_EXP_PATHS_H
#define VOXBOX_CORE_EXP_PATHS_H

#include <cstddef>
#include <cstdint>

#include "core/exp_data.h"

namespace voxbox::detail::exp_paths {

// Largest x with a finite e^x, smallest x whose e^x rounds to a nonzero.
constexpr double max_arg = 0x1.62e42fefa39efp+9;
constexpr double min_arg = -0x1.74910d52d3051p+9;

// The fast path's domain: 2^e of x = (256 e + j) ln2/256 + r is normal there,
// and so is the result.
constexpr double fast_min = -707.0;
constexpr double fast_max = 709.0;

// Adding it rounds |v| < 2^51 to an integer held in the low bits.
constexpr double shifter = 0x1.8p52;

// The fast path's rounding test. Its result yh + yl (yh = RN(yh + yl)) is
// within 2^-68 of the exact e^r 2^(j/256), which lies in [0.99, 2): yh is the
// correct rounding when |yl| stays that far from half the spacing of doubles
// on yl's side of yh: 2^-53 from yh > 1 and upward from 1, 2^-54 otherwise.
constexpr double bound_above_one = 0x1p-53 - 0x1p-68;
constexpr double bound_below_one = 0x1p-54 - 0x1p-68;

// For x in [fast_min, fast_max]: true and *y = e^x correctly rounded, or false
// when the error bound leaves the rounding undecided.
bool fast_path(double x, double *y);

// e^x = 2^e V, V = v 2^-190 in [0.99, 2) within 2^-154 relative, for x in
// [min_arg, max_arg]; v in little-endian 64-bit limbs.
struct scaled_exp {
  std::uint64_t v[3];
  int e;
};
scaled_exp accurate_value(double x);

// e^x correctly rounded, for x in [min_arg, max_arg].
double accurate_path(double x);

// exp_cr_array with AVX2 lanes; x86-64 only.
void exp_array_avx2(const double *x, double *y, std::size_t n);

}  // namespace voxbox::detail::exp_paths

#endif
