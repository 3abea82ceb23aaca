// The box sums of windowsum_plain.h in one sweep over the columns: each
// column's vertical window sums feed the row running sums at once, and only
// the last min(2 rh + 2, n) columns of those are kept in a ring, so no m x n
// work array is needed. Same bits as the plain passes, NaN included (every
// NaN result is the positive quiet NaN). x86-64 only: one column loop per
// instruction set, chosen by the caller.
#ifndef VOXBOX_WINDOWSUM_WINDOWSUM_FUSED_H
#define VOXBOX_WINDOWSUM_WINDOWSUM_FUSED_H

#include <cstddef>

namespace voxbox::detail {

class call_control;

// Columns whose running sums advance together: their chains of additions are
// independent, so interleaving them hides the latency of each.
constexpr std::size_t fused_group = 8;

// One sweep: its image, its radii and its working memory.
struct fused_sweep {
  std::size_t m, n;    // both > 0
  std::size_t rv, rh;  // rv <= m - 1, rh <= n - 1
  const double *src;
  double *dst;                // must not overlap src
  double *ring;               // ring_columns * m: row running sums
  std::size_t ring_columns;   // min(2 rh + 2, n)
  double *column_sums;        // fused_group * m: column running sums
  const double *zero;         // m zeros: the row sums before column 0
  std::size_t first, end;     // the columns this run covers
};

// The column loop over columns first .. end - 1, in runs that follow one
// another from column 0 (the ring and the column sums carry over): the row
// running sums of each column into the ring, and the output columns they
// complete (up to n - rh - 1). One per instruction set, each with internal
// helpers only; call the AVX2 one only where the processor has AVX2.
void windowsum_fused_columns_sse2(const fused_sweep &s);
void windowsum_fused_columns_avx2(const fused_sweep &s);
using windowsum_fused_columns = void (*)(const fused_sweep &s);

// The whole sweep over any m x n image (an empty one writes nothing) and any
// radii, with the given column loop: allocates (min(2 rh + 2, n) + 9) * m
// doubles (std::bad_alloc when it cannot). dst must not overlap src. A
// control, when given, is checked between runs of columns.
void windowsum_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                     std::size_t rh, windowsum_fused_columns columns, call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
