#include <algorithm>
#include <cstdint>
#include <vector>

#include "smooth/box_columns.h"
#include "smooth/box_filtering.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Columns whose running sums advance together: their chains of additions are
// independent, so interleaving them hides the latency of each.
constexpr std::size_t group = 8;

// Vector operations for the steps. add(a, b) is a + b with a as the first
// operand of the machine instruction: an addition of two NaNs returns the NaN
// in that position, and a compiler may commute a written a + b differently in
// different loops; pinning the order gives every element the same bits
// whichever loop and whichever instruction set computes it.
namespace sse2 {
#define STEP_TARGET
struct ops {
  using vec = __m128d;
  static constexpr std::size_t width = 2;
  static vec zero() { return _mm_setzero_pd(); }
  static vec broadcast(double v) { return _mm_set1_pd(v); }
  static vec load(const double *p) { return _mm_loadu_pd(p); }
  static void store(double *p, vec v) { _mm_storeu_pd(p, v); }
  static void stream(double *p, vec v) { _mm_stream_pd(p, v); }
  static vec sub(vec a, vec b) { return _mm_sub_pd(a, b); }
  static double add(double a, double b) {
    asm("addsd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
  static vec add(vec a, vec b) {
    asm("addpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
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
#include "smooth/box_filtering_fused_steps.inc"
#undef STEP_TARGET
}  // namespace sse2

namespace avx2 {
#define STEP_TARGET __attribute__((target("avx2")))
struct ops {
  using vec = __m256d;
  static constexpr std::size_t width = 4;
  STEP_TARGET static vec zero() { return _mm256_setzero_pd(); }
  STEP_TARGET static vec broadcast(double v) { return _mm256_set1_pd(v); }
  STEP_TARGET static vec load(const double *p) { return _mm256_loadu_pd(p); }
  STEP_TARGET static void store(double *p, vec v) { _mm256_storeu_pd(p, v); }
  STEP_TARGET static void stream(double *p, vec v) { _mm256_stream_pd(p, v); }
  STEP_TARGET static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
  STEP_TARGET static double add(double a, double b) {
    asm("vaddsd %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
    return a;
  }
  STEP_TARGET static vec add(vec a, vec b) {
    asm("vaddpd %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
    return a;
  }
  // Rows y and y + 1 of the four columns at p, p + m, p + 2 m, p + 3 m: each
  // 128-bit half holds two rows of one column, so the in-lane unpacks turn
  // [a0 a1 | c0 c1] and [b0 b1 | d0 d1] into [a0 b0 c0 d0] and [a1 b1 c1 d1].
  STEP_TARGET static void load_rows(const double *p, std::size_t m, vec *row0, vec *row1) {
    const vec ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2 * m), 1);
    const vec bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + m)), _mm_loadu_pd(p + 3 * m), 1);
    *row0 = _mm256_unpacklo_pd(ac, bd);
    *row1 = _mm256_unpackhi_pd(ac, bd);
  }
  STEP_TARGET static void store_rows(double *p, std::size_t m, vec row0, vec row1) {
    const vec ac = _mm256_unpacklo_pd(row0, row1), bd = _mm256_unpackhi_pd(row0, row1);
    _mm_storeu_pd(p, _mm256_castpd256_pd128(ac));
    _mm_storeu_pd(p + m, _mm256_castpd256_pd128(bd));
    _mm_storeu_pd(p + 2 * m, _mm256_extractf128_pd(ac, 1));
    _mm_storeu_pd(p + 3 * m, _mm256_extractf128_pd(bd, 1));
  }
};
#include "smooth/box_filtering_fused_steps.inc"
#undef STEP_TARGET
}  // namespace avx2

// The running sums from +0.0 down one column into work.
void running_sum(std::size_t m, const double *src, double *work) {
  double t = 0.0;
  for (std::size_t y = 0; y < m; ++y) work[y] = t = sse2::ops::add(t, src[y]);
}

struct steps {
  void (*group_running_sums)(std::size_t m, const double *src, double *work);
  void (*row_sums_step)(std::size_t m, std::size_t r, const double *column_sums, const double *prev,
                        double *cur, const double *lo, double *out, const double *ahead);
};

// The horizontal pass is fed column by column with the vertical window sums:
// ring column x holds the row running sums up to column x, each from +0.0 in
// increasing column order. Output column x is complete once the sums reach
// column min(x + rh, n - 1), and subtracts the sums up to x - rh - 1: so
// 2 rh + 2 columns of sums are alive at once.
void sweep(const steps &with, std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
           std::size_t rh) {
  rv = useful_radius(rv, m);
  rh = useful_radius(rh, n);
  // (2 rh + 2 cannot overflow: rh < n, and n columns of doubles exist.)
  const std::size_t ring_columns = std::min(2 * rh + 2, n);
  std::vector<double> ring(ring_columns * m), column_sums(group * m);
  const std::vector<double> zero(m, 0.0);  // the row sums before column 0
  auto ring_column = [&](std::size_t x) { return ring.data() + m * (x % ring_columns); };
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t k = x % group;
    // Whole groups of columns first; the last few columns one by one.
    if (x >= n - n % group)
      running_sum(m, src + m * x, column_sums.data() + m * k);
    else if (k == 0)
      with.group_running_sums(m, src + m * x, column_sums.data());
    const double *lo = x >= 2 * rh + 1 ? ring_column(x - 2 * rh - 1) : nullptr;
    with.row_sums_step(m, rv, column_sums.data() + m * k, x > 0 ? ring_column(x - 1) : zero.data(), ring_column(x),
                       lo, x >= rh ? dst + m * (x - rh) : nullptr, x + group < n ? src + m * (x + group) : nullptr);
  }
  for (std::size_t x = n - rh; x < n; ++x)
    box_column_difference(m, ring_column(n - 1), x > rh ? ring_column(x - rh - 1) : nullptr, dst + m * x);
  _mm_sfence();  // the streaming stores are complete before the caller reads dst
}

}  // namespace

void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                         std::size_t rh, box_vectors vectors) {
  if (m == 0 || n == 0) return;
  static const steps sse2_steps{sse2::group_running_sums, sse2::row_sums_step};
  static const steps avx2_steps{avx2::group_running_sums, avx2::row_sums_step};
  const bool wide = vectors == box_vectors::widest && __builtin_cpu_supports("avx2");
  sweep(wide ? avx2_steps : sse2_steps, m, n, dst, src, rv, rh);
}

#else

// Elsewhere the two plain passes on a full work array give the same sums.
void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                         std::size_t rh, box_vectors) {
  if (m == 0 || n == 0) return;
  std::vector<double> work(m * n);
  box_filtering(m, n, dst, src, work.data(), rv, rh);
}

#endif
