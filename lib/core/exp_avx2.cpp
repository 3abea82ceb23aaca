// exp_cr_array with four AVX2 lanes, each running fast_path's operations in
// its order (no fused multiply-add), so a lane that decides gives fast_path's
// bits; a lane outside the fast domain or undecided goes to exp_cr.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "core/exp.h"
#include "core/exp_paths.h"

namespace voxbox::detail::exp_paths {

namespace {

__m256d splat(double v) { return _mm256_set1_pd(v); }

// The scalar two_prod of exp.cpp on four lanes. *e is the exact rounding error of *p only while
// the operations keep this order; fusing or regrouping them would change its bits.
void two_prod(__m256d a, __m256d b, __m256d *p, __m256d *e) {
  const __m256d split = splat(0x1p27 + 1.0);
  *p = _mm256_mul_pd(a, b);
  const __m256d ca = _mm256_mul_pd(split, a);
  const __m256d ah = _mm256_sub_pd(ca, _mm256_sub_pd(ca, a)), al = _mm256_sub_pd(a, ah);
  const __m256d cb = _mm256_mul_pd(split, b);
  const __m256d bh = _mm256_sub_pd(cb, _mm256_sub_pd(cb, b)), bl = _mm256_sub_pd(b, bh);
  *e = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(ah, bh), *p), _mm256_mul_pd(ah, bl)),
                                   _mm256_mul_pd(al, bh)),
                     _mm256_mul_pd(al, bl));
}

// fast_path on four lanes: the results, and in *decided the mask of lanes
// that may keep them.
__m256d fast_lanes(__m256d x, __m256d *decided) {
  // Only the sign bit is set: xor with it negates a lane, andnot with it takes the magnitude.
  const __m256d sign = splat(-0.0);
  const __m256d t = _mm256_add_pd(_mm256_mul_pd(x, splat(inv_step)), splat(shifter));
  const __m256d kd = _mm256_sub_pd(t, splat(shifter));
  // t and shifter share an exponent in the domain, so their bit patterns differ by the integer k.
  // For x = 1, x 256/ln2 is about 369.3 and k = 369 = 256 + 113, giving e = 1 and j = 113.
  const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(t), _mm256_castpd_si256(splat(shifter)));

  const __m256d a = _mm256_sub_pd(x, _mm256_mul_pd(kd, splat(step_1)));
  const __m256d b = _mm256_xor_pd(_mm256_mul_pd(kd, splat(step_2)), sign);
  const __m256d rh = _mm256_add_pd(a, b);
  const __m256d bb = _mm256_sub_pd(rh, a);
  // What rounding a + b lost, less the last part of k ln2/256.
  const __m256d rl = _mm256_sub_pd(
      _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(rh, bb)), _mm256_sub_pd(b, bb)),
      _mm256_mul_pd(kd, splat(step_34)));

  // Any k gives an index inside the table, so lanes outside the domain read
  // harmlessly.
  const __m256i entry = _mm256_slli_epi64(_mm256_and_si256(k, _mm256_set1_epi64x(255)), 1);
  // The table holds pairs, high part then low, hence the doubled index: j = 113 reads entries 226
  // and 227.
  const __m256d th = _mm256_i64gather_pd(table, entry, 8);
  const __m256d tm = _mm256_i64gather_pd(table + 1, entry, 8);

  __m256d p = _mm256_add_pd(splat(inv_fact_5), _mm256_mul_pd(rh, splat(inv_fact_6)));
  p = _mm256_add_pd(splat(inv_fact_4), _mm256_mul_pd(rh, p));
  p = _mm256_add_pd(splat(inv_fact_3), _mm256_mul_pd(rh, p));
  p = _mm256_add_pd(splat(0.5), _mm256_mul_pd(rh, p));
  const __m256d w = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rh, rh), p),
                                  _mm256_add_pd(rl, _mm256_mul_pd(rl, rh)));

  __m256d ph, pl;
  two_prod(th, rh, &ph, &pl);
  const __m256d sh = _mm256_add_pd(th, ph);
  const __m256d sl = _mm256_sub_pd(ph, _mm256_sub_pd(sh, th));
  const __m256d tail = _mm256_add_pd(
      _mm256_mul_pd(th, w),
      _mm256_add_pd(_mm256_add_pd(sl, tm), _mm256_add_pd(pl, _mm256_mul_pd(tm, _mm256_add_pd(rh, w)))));
  const __m256d yh = _mm256_add_pd(sh, tail);
  const __m256d yl = _mm256_sub_pd(tail, _mm256_sub_pd(yh, sh));

  const __m256d one = splat(1.0);
  // Doubles are spaced twice as wide above 1 as below it, so at yh == 1 the sign of yl picks the
  // bound.
  const __m256d above_one = _mm256_or_pd(
      _mm256_cmp_pd(yh, one, _CMP_GT_OQ),
      _mm256_and_pd(_mm256_cmp_pd(yh, one, _CMP_EQ_OQ), _mm256_cmp_pd(yl, _mm256_setzero_pd(), _CMP_GT_OQ)));
  const __m256d bound = _mm256_blendv_pd(splat(bound_below_one), splat(bound_above_one), above_one);
  // Ordered comparisons are false for a NaN, so a NaN lane is left undecided and reaches exp_cr.
  const __m256d in_domain = _mm256_and_pd(_mm256_cmp_pd(x, splat(fast_min), _CMP_GE_OQ),
                                          _mm256_cmp_pd(x, splat(fast_max), _CMP_LE_OQ));
  *decided = _mm256_and_pd(in_domain, _mm256_cmp_pd(_mm256_andnot_pd(sign, yl), bound, _CMP_LT_OQ));

  // Builds 2^e from its exponent field: k = 369 gives (369 + 261888) >> 8 = 1024, which is 2^1.
  // The shift is logical, which suffices because the sum is not negative in the domain; other
  // lanes get a meaningless scale, but their mask bit is clear.
  const __m256i scale = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_add_epi64(k, _mm256_set1_epi64x(1023 * 256)), 8), 52);
  return _mm256_mul_pd(yh, _mm256_castsi256_pd(scale));
}

}  // namespace

// Handles full groups of four, then the remainder one at a time; loads and stores are unaligned,
// so x and y need no special alignment.
void exp_array_avx2(const double *x, double *y, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_loadu_pd(x + i);
    __m256d decided;
    const __m256d e = fast_lanes(v, &decided);
    const int mask = _mm256_movemask_pd(decided);
    if (mask == 0xf) {
      _mm256_storeu_pd(y + i, e);
      continue;
    }
    // The arguments are saved before the store, which would overwrite them when y is x; the
    // undecided lanes are then recomputed from this copy.
    alignas(32) double args[4];
    _mm256_store_pd(args, v);  // y may be x
    _mm256_storeu_pd(y + i, e);
    for (int l = 0; l < 4; ++l)
      if (!((mask >> l) & 1)) y[i + l] = exp_cr(args[l]);
  }
  for (; i < n; ++i) y[i] = exp_cr(x[i]);
}

}  // namespace voxbox::detail::exp_paths

#endif
