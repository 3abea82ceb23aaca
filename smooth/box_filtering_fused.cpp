#include <algorithm>
#include <cstdint>
#include <vector>

#include "smooth/box_columns.h"
#include "smooth/box_filtering.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace {

// a + b with a as the first operand of the machine instruction. An addition
// of two NaNs returns the NaN in that position, and a compiler may commute a
// written a + b differently in different loops; pinning the order gives every
// element the same bits whichever loop (paired or single, depending on where
// the column starts in memory) computes it.
inline double add_pinned(double a, double b) {
  asm("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
inline __m128d add_pinned(__m128d a, __m128d b) {
  asm("addpd %1, %0" : "+x"(a) : "x"(b));
  return a;
}

// Columns whose running sums advance together: their chains of additions are
// independent, so interleaving them hides the latency of each.
constexpr std::size_t group = 8;

// The running sums from +0.0 down one column into work.
void running_sum(std::size_t m, const double *src, double *work) {
  double t = 0.0;
  for (std::size_t y = 0; y < m; ++y) work[y] = t = add_pinned(t, src[y]);
}

// The same for `group` columns (stride m) at once, two columns to a vector
// lane pair: each pair of rows is loaded down two columns, transposed into
// rows, added in turn, and transposed back.
void group_running_sums(std::size_t m, const double *src, double *work) {
  static_assert(group == 8, "four column pairs");
  __m128d t[4];
  for (__m128d &v : t) v = _mm_setzero_pd();
  std::size_t y = 0;
  for (; y + 2 <= m; y += 2) {
    for (std::size_t p = 0; p < 4; ++p) {
      const std::size_t a = m * 2 * p + y, b = a + m;
      const __m128d col_a = _mm_loadu_pd(src + a), col_b = _mm_loadu_pd(src + b);
      const __m128d row0 = add_pinned(t[p], _mm_unpacklo_pd(col_a, col_b));
      t[p] = add_pinned(row0, _mm_unpackhi_pd(col_a, col_b));
      _mm_storeu_pd(work + a, _mm_unpacklo_pd(row0, t[p]));
      _mm_storeu_pd(work + b, _mm_unpackhi_pd(row0, t[p]));
    }
  }
  if (y < m) {
    for (std::size_t p = 0; p < 4; ++p) {
      const std::size_t a = m * 2 * p + y, b = a + m;
      const __m128d last = add_pinned(t[p], _mm_set_pd(src[b], src[a]));
      _mm_storel_pd(work + a, last);
      _mm_storeh_pd(work + b, last);
    }
  }
}

// One step of the row running sums over h rows: cur = prev + v, and when an
// output column is due, out = cur (lo null) or cur - lo. The output is not
// read again here, so it bypasses the cache: streaming stores need no read of
// the lines they fill, and leave the cache to the ring. Meanwhile the source
// column `ahead` (null for none) is fetched, so that the next group's running
// sums find it in cache instead of waiting for memory.
void row_sums_step(std::size_t h, const double *prev, const double *v, double *cur, const double *lo,
                   double *out, const double *ahead) {
  std::size_t i = 0;
  auto one = [&](std::size_t j) {
    const __m128d s = add_pinned(_mm_load_sd(prev + j), _mm_load_sd(v + j));
    _mm_store_sd(cur + j, s);
    if (out != nullptr) _mm_store_sd(out + j, lo != nullptr ? _mm_sub_sd(s, _mm_load_sd(lo + j)) : s);
  };
  if (out != nullptr && reinterpret_cast<std::uintptr_t>(out) % 16 != 0 && h > 0) one(i++);
  for (; i + 2 <= h; i += 2) {
    const __m128d s = add_pinned(_mm_loadu_pd(prev + i), _mm_loadu_pd(v + i));
    _mm_storeu_pd(cur + i, s);
    if (ahead != nullptr && i % 8 == 0) __builtin_prefetch(ahead + i);
    if (out == nullptr) continue;
    _mm_stream_pd(out + i, lo != nullptr ? _mm_sub_pd(s, _mm_loadu_pd(lo + i)) : s);
  }
  for (; i < h; ++i) one(i);
}

}  // namespace

// The horizontal pass is fed column by column with the vertical window sums:
// ring column x holds the row running sums up to column x, each from +0.0 in
// increasing column order. Output column x is complete once the sums reach
// column min(x + rh, n - 1), and subtracts the sums up to x - rh - 1: so
// 2 rh + 2 columns of sums are alive at once.
void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src,
                         std::size_t rv, std::size_t rh) {
  if (m == 0 || n == 0) return;
  rv = useful_radius(rv, m);
  rh = useful_radius(rh, n);
  // (2 rh + 2 cannot overflow: rh < n, and n columns of doubles exist.)
  const std::size_t ring_columns = std::min(2 * rh + 2, n);
  std::vector<double> ring(ring_columns * m), column_sums(group * m), window(m);
  const std::vector<double> zero(m, 0.0);  // the row sums before column 0
  auto ring_column = [&](std::size_t x) { return ring.data() + m * (x % ring_columns); };
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t k = x % group;
    // Whole groups of columns first; the last few columns one by one.
    if (x >= n - n % group)
      running_sum(m, src + m * x, column_sums.data() + m * k);
    else if (k == 0)
      group_running_sums(m, src + m * x, column_sums.data());
    double *w = window.data();
    box_column_window_each(m, rv, column_sums.data() + m * k,
                           [w](std::size_t y, double v) { w[y] = v; });
    const double *lo = x >= 2 * rh + 1 ? ring_column(x - 2 * rh - 1) : nullptr;
    row_sums_step(m, x > 0 ? ring_column(x - 1) : zero.data(), w, ring_column(x), lo,
                  x >= rh ? dst + m * (x - rh) : nullptr, x + group < n ? src + m * (x + group) : nullptr);
  }
  for (std::size_t x = n - rh; x < n; ++x)
    box_column_difference(m, ring_column(n - 1), x > rh ? ring_column(x - rh - 1) : nullptr, dst + m * x);
  _mm_sfence();  // the streaming stores are complete before the caller reads dst
}

#else

// Elsewhere the two plain passes on a full work array give the same sums.
void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src,
                         std::size_t rv, std::size_t rh) {
  if (m == 0 || n == 0) return;
  std::vector<double> work(m * n);
  box_filtering(m, n, dst, src, work.data(), rv, rh);
}

#endif
