// The fused sweep's column loop in SSE2, two columns or rows to a vector.
#include "windowsum/windowsum_fused.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstddef>

namespace voxbox::detail {
namespace {

struct ops {
  using vec = __m128d;
  static constexpr std::size_t width = 2;
  static vec zero() { return _mm_setzero_pd(); }
  static vec broadcast(double v) { return _mm_set1_pd(v); }
  static vec load(const double *p) { return _mm_loadu_pd(p); }
  static void store(double *p, vec v) { _mm_storeu_pd(p, v); }
  static void stream(double *p, vec v) { _mm_stream_pd(p, v); }
  static void fence() { _mm_sfence(); }
  static vec add(vec a, vec b) { return _mm_add_pd(a, b); }
  static vec sub(vec a, vec b) { return _mm_sub_pd(a, b); }
  // Lane masks: all ones where v is NaN; either of two; any lane set.
  static vec nan_lanes(vec v) { return _mm_cmpunord_pd(v, v); }
  static vec either(vec a, vec b) { return _mm_or_pd(a, b); }
  static bool any(vec mask) { return _mm_movemask_pd(mask) != 0; }
  // Rows y and y + 1 of the two columns at p and p + m, as one vector per row.
  static void load_rows(const double *p, std::size_t m, vec *row0, vec *row1) {
    const vec a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + m);
    *row0 = _mm_unpacklo_pd(a, b);
    *row1 = _mm_unpackhi_pd(a, b);
  }
  static void store_rows(double *p, std::size_t m, vec row0, vec row1) {
    _mm_storeu_pd(p, _mm_unpacklo_pd(row0, row1));
    _mm_storeu_pd(p + m, _mm_unpackhi_pd(row0, row1));
  }
};

}  // namespace
}  // namespace voxbox::detail

#include "windowsum/windowsum_fused_steps.h"

namespace voxbox::detail {

void windowsum_fused_columns_sse2(const fused_sweep &s) { fused_columns(s); }

}  // namespace voxbox::detail

#endif
