// exp_cr: special arguments, the fast path, and the choice of lanes for
// arrays.
//
// Fast path. x = k ln2/256 + r with k the integer nearest x 256/ln2 (within
// 2^-33), so |r| < rho = 2^-9.52; j = k mod 256, e = (k - j)/256 and
// e^x = 2^e V, V = 2^(j/256) e^r in [0.99, 2). With ln2/256 = s1 + s2 + s34
// (s1, s2 with 34-bit significands, |k| < 2^19): k s1 and k s2 are exact;
// a = x - k s1 is exact, as k = 0 for |x| < 2^-10 and otherwise x and k s1
// are multiples of 2^-62 less than 2^-9 apart; the two-sum a - k s2 = rh + e1
// is exact; so r = rh + rl, rl = e1 - k s34, with |rl| < 2^-60.6 and an
// error below 2^-112. With T = 2^(j/256) = Th + Tm (within 2^-105),
// q = rh^2 (1/2 + rh (1/6 + ... + rh/720)) and w = q + (rl + rl rh):
//   V = sh + [Th w + ((sl + Tm) + (pl + Tm (rh + w)))] + errors,
// where Th rh = ph + pl is an exact two-product and Th + ph = sh + sl an
// exact two-sum.
// Absolute errors on V (Th < 2), largest first:
//   q in double, relative 3.003 2^-53 on |q| < 2^-20.04, times Th   2^-70.45
//   rounding w (< 2^-20), times Th                                 2^-73
//   rounding Th w (< 2^-19)                                        2^-73
//   rounding the bracket's last sum (< 2^-19)                      2^-73
//   Taylor tail r^7/7! e^|r|, times Th                             2^-77.9
//   rl times the terms of dq/dr beyond rh, times Th                2^-79.6
//   the coefficients 1/n! rounded, the table, the reduction and
//   the small terms of the bracket                                 < 2^-83
// total below 2^-69.8. The rounding test takes 2^-68, a factor of 3 more.
// The result yh + yl (an exact fast two-sum of sh and the bracket) then
// decides RN(V) = yh when |yl| is at least 2^-68 short of half the spacing
// next to yh, and e^x rounds to yh 2^e exactly, 2^e being a normal number on
// [fast_min, fast_max].
#include "core/exp.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/cpu.h"
#include "core/exp_paths.h"

namespace voxbox::detail {

namespace exp_paths {

namespace {

std::int64_t bits_of(double v) {
  std::int64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double from_bits(std::int64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Dekker's exact product a b = *p + *e (barring underflow, which here costs
// below 2^-1000), through Veltkamp's 26-bit halves.
void two_prod(double a, double b, double *p, double *e) {
  constexpr double split = 0x1p27 + 1.0;
  *p = a * b;
  const double ca = split * a, ah = ca - (ca - a), al = a - ah;
  const double cb = split * b, bh = cb - (cb - b), bl = b - bh;
  *e = ((ah * bh - *p) + ah * bl + al * bh) + al * bl;
}

}  // namespace

bool fast_path(double x, double *y) {
  const double t = x * inv_step + shifter;
  const double kd = t - shifter;
  const std::int64_t k = bits_of(t) - bits_of(shifter);

  const double a = x - kd * step_1;
  const double b = -(kd * step_2);
  const double rh = a + b;
  const double bb = rh - a;
  const double rl = ((a - (rh - bb)) + (b - bb)) - kd * step_34;

  const std::int64_t j = k & 255;
  const double th = table[2 * j], tm = table[2 * j + 1];

  double p = inv_fact_5 + rh * inv_fact_6;
  p = inv_fact_4 + rh * p;
  p = inv_fact_3 + rh * p;
  p = 0.5 + rh * p;
  const double w = (rh * rh) * p + (rl + rl * rh);

  double ph, pl;
  two_prod(th, rh, &ph, &pl);
  const double sh = th + ph;
  const double sl = ph - (sh - th);
  const double tail = th * w + ((sl + tm) + (pl + tm * (rh + w)));
  const double yh = sh + tail;
  const double yl = tail - (yh - sh);

  const double bound = yh > 1.0 || (yh == 1.0 && yl > 0.0) ? bound_above_one : bound_below_one;
  if (!(yl < bound && -yl < bound)) return false;
  // k + 1023*256 >= 0 on the fast domain, so the shift is a floor.
  *y = yh * from_bits(((k + 1023 * 256) >> 8) << 52);
  return true;
}

}  // namespace exp_paths

double exp_cr(double x) {
  using namespace exp_paths;
  if (x >= fast_min && x <= fast_max) {
    double y;
    if (fast_path(x, &y)) return y;
  } else if (!(x >= min_arg)) {
    return x != x ? x + x : 0.0;  // a NaN comes back quiet
  } else if (x > max_arg) {
    return std::numeric_limits<double>::infinity();
  }
  return accurate_path(x);
}

void exp_cr_array(const double *x, double *y, std::size_t n) {
#if defined(__x86_64__)
  if (cpu::has_avx2()) {
    exp_paths::exp_array_avx2(x, y, n);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) y[i] = exp_cr(x[i]);
}

}  // namespace voxbox::detail
