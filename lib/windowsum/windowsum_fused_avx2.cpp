// The fused sweep's column loop in AVX2, four columns or rows to a vector;
// built with -mavx2 and called only where the processor has it.
#include "windowsum/windowsum_fused.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

namespace voxbox::detail {
namespace {

struct ops {
  using vec = __m256d;
  static constexpr std::size_t width = 4;
  static vec zero() { return _mm256_setzero_pd(); }
  static vec broadcast(double v) { return _mm256_set1_pd(v); }
  static vec load(const double *p) { return _mm256_loadu_pd(p); }
  static void store(double *p, vec v) { _mm256_storeu_pd(p, v); }
  static void stream(double *p, vec v) { _mm256_stream_pd(p, v); }
  static void fence() { _mm_sfence(); }
  static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
  static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
  // Lane masks: all ones where v is NaN; either of two; any lane set.
  static vec nan_lanes(vec v) { return _mm256_cmp_pd(v, v, _CMP_UNORD_Q); }
  static vec either(vec a, vec b) { return _mm256_or_pd(a, b); }
  static bool any(vec mask) { return _mm256_movemask_pd(mask) != 0; }
  // Rows y and y + 1 of the four columns at p, p + m, p + 2 m, p + 3 m: each
  // 128-bit half holds two rows of one column, so the in-lane unpacks turn
  // [a0 a1 | c0 c1] and [b0 b1 | d0 d1] into [a0 b0 c0 d0] and [a1 b1 c1 d1].
  static void load_rows(const double *p, std::size_t m, vec *row0, vec *row1) {
    const vec ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2 * m), 1);
    const vec bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + m)), _mm_loadu_pd(p + 3 * m), 1);
    *row0 = _mm256_unpacklo_pd(ac, bd);
    *row1 = _mm256_unpackhi_pd(ac, bd);
  }
  static void store_rows(double *p, std::size_t m, vec row0, vec row1) {
    const vec ac = _mm256_unpacklo_pd(row0, row1), bd = _mm256_unpackhi_pd(row0, row1);
    _mm_storeu_pd(p, _mm256_castpd256_pd128(ac));
    _mm_storeu_pd(p + m, _mm256_castpd256_pd128(bd));
    _mm_storeu_pd(p + 2 * m, _mm256_extractf128_pd(ac, 1));
    _mm_storeu_pd(p + 3 * m, _mm256_extractf128_pd(bd, 1));
  }
};

}  // namespace
}  // namespace voxbox::detail

#include "windowsum/windowsum_fused_steps.h"

namespace voxbox::detail {

void windowsum_fused_columns_avx2(const fused_sweep &s) { fused_columns(s); }

}  // namespace voxbox::detail

#endif
