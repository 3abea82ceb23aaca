// preselect_row with AVX2; built with -mavx2 and called only where the
// processor has it.
#include "voldenoise/preselect.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "denoise_common/selection.h"

namespace voxbox::detail {

int32_t preselect_row_avx2(const double *mean, const double *variance, int32_t len,
                           const preselection &p, int32_t *accepted) {
  const __m256d bound = _mm256_set1_pd(statistics_floor);
  const __m256d mean_low = _mm256_set1_pd(mean_ratio_low);
  const __m256d variance_low = _mm256_set1_pd(variance_ratio_low);
  const __m256d mean_high = _mm256_set1_pd(mean_ratio_high);
  const __m256d variance_high = _mm256_set1_pd(variance_ratio_high);
  const __m256d mc = _mm256_set1_pd(p.mean_centre), vc = _mm256_set1_pd(p.variance_centre);
  int32_t n = 0;
  for (int32_t q = 0; q < len; q += 4) {
    // The last group of a row loads only its lanes inside the row; masked
    // lanes read nothing and fail below.
    const __m256i live =
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(len - q), _mm256_setr_epi64x(0, 1, 2, 3));
    const __m256d mn = _mm256_maskload_pd(mean + q, live);
    const __m256d vn = _mm256_maskload_pd(variance + q, live);
    const __m256d rm = _mm256_div_pd(mc, mn), rv = _mm256_div_pd(vc, vn);
    // Ordered comparisons: false for NaN, as the scalar ones.
    __m256d ok = _mm256_and_pd(_mm256_cmp_pd(mn, bound, _CMP_GT_OQ),
                               _mm256_cmp_pd(vn, bound, _CMP_GT_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(mean_low, rm, _CMP_LT_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(rm, mean_high, _CMP_LT_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(variance_low, rv, _CMP_LT_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(rv, variance_high, _CMP_LT_OQ));
    ok = _mm256_and_pd(ok, _mm256_castsi256_pd(live));
    for (int bits = _mm256_movemask_pd(ok); bits != 0; bits &= bits - 1)
      accepted[n++] = q + __builtin_ctz(bits);
  }
  return n;
}

}  // namespace voxbox::detail
