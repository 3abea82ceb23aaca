// The column loop of the fused sweep, written once for any vector width and
// compiled once per instruction set: windowsum_fused_<isa>.cpp defines
// `ops`, the vector operations of its instruction set, in an anonymous
// namespace and then includes this file. Everything here has internal
// linkage, so no code built for a wider instruction set is shared with
// baseline code through the linker; nor does it call any inline function of
// another header.
//
// Each lane of a vector belongs to its own element and is computed in that
// element's scalar order; only independent elements share a vector. Additions
// may be commuted by the compiler, which changes a NaN's sign or payload only:
// every NaN output is rewritten as the positive quiet NaN.
#ifndef VOXBOX_WINDOWSUM_WINDOWSUM_FUSED_STEPS_H
#define VOXBOX_WINDOWSUM_WINDOWSUM_FUSED_STEPS_H

#include <cstddef>
#include <cstdint>

#include "core/canonical_nan.h"
#include "core/portability.h"
#include "windowsum/windowsum_fused.h"

namespace voxbox::detail {

namespace {

// The running sums from +0.0 down one column into work.
void running_sum(std::size_t m, const double *src, double *work) {
  double t = 0.0;
  for (std::size_t y = 0; y < m; ++y) work[y] = t = t + src[y];
}

// The running sums from +0.0 down fused_group columns (stride m) at once,
// `width` columns to a vector: two rows are loaded down the columns, turned
// into one vector per row, added in turn, and turned back.
void group_running_sums(std::size_t m, const double *src, double *work) {
  constexpr std::size_t width = ops::width, chains = fused_group / width;
  static_assert(fused_group % width == 0, "whole vectors of columns");
  typename ops::vec t[chains];
  for (auto &v : t) v = ops::zero();
  std::size_t y = 0;
  for (; y + 2 <= m; y += 2) {
    for (std::size_t p = 0; p < chains; ++p) {
      typename ops::vec row0, row1;
      ops::load_rows(src + m * width * p + y, m, &row0, &row1);
      row0 = ops::add(t[p], row0);
      t[p] = ops::add(row0, row1);
      ops::store_rows(work + m * width * p + y, m, row0, t[p]);
    }
  }
  if (y < m) {
    for (std::size_t p = 0; p < chains; ++p) {
      alignas(64) double lanes[width];
      ops::store(lanes, t[p]);
      for (std::size_t l = 0; l < width; ++l) {
        const std::size_t at = m * (width * p + l) + y;
        work[at] = lanes[l] + src[at];
      }
    }
  }
}

// What a step of the row running sums reads and writes; see row_sums_step.
struct row_step {
  std::size_t r;
  const double *column_sums, *prev, *lo, *ahead;
  double last;  // column_sums[m - 1], the column total
  double *cur, *out;
};

// One row of a step, on its own: where the vectors do not fit.
template <bool edge_moves, bool subtracts>
inline void row_sums_row(const row_step &s, std::size_t y) {
  const double below = edge_moves ? s.column_sums[y + s.r] : s.last;
  const double sum = s.prev[y] + (subtracts ? below - s.column_sums[y - s.r - 1] : below);
  s.cur[y] = sum;
  if (s.out != nullptr) s.out[y] = canonical_nan(s.lo != nullptr ? sum - s.lo[y] : sum);
}

// Rows begin .. end - 1 of one step, all in the same section of the vertical
// window: its lower edge moves with the row (column_sums[y + r]) or is
// clipped to the last row, and there is a running sum above it to subtract
// (column_sums[y - r - 1]) or none. Rows before an aligned output address go
// one by one, as streaming stores need whole aligned vectors.
template <bool edge_moves, bool subtracts>
inline void row_sums_rows(const row_step &s, std::size_t begin, std::size_t end) {
  auto one = [&s](std::size_t y) { row_sums_row<edge_moves, subtracts>(s, y); };
  const double *cs = s.column_sums;
  std::size_t y = begin;
  if (s.out != nullptr)
    for (; y < end && reinterpret_cast<std::uintptr_t>(s.out + y) % (ops::width * sizeof(double)) != 0; ++y) one(y);
  const typename ops::vec last = ops::broadcast(s.last);
  // NaN outputs are rare: the vector rows only note them, and are rewritten
  // afterwards when there were any.
  typename ops::vec nan_seen = ops::zero();
  const std::size_t vectors_from = y;
  for (; y + ops::width <= end; y += ops::width) {
    const typename ops::vec below = edge_moves ? ops::load(cs + y + s.r) : last;
    const typename ops::vec sum =
        ops::add(ops::load(s.prev + y), subtracts ? ops::sub(below, ops::load(cs + y - s.r - 1)) : below);
    ops::store(s.cur + y, sum);
    if (s.ahead != nullptr && y % 8 < ops::width) prefetch(s.ahead + y);
    if (s.out != nullptr) {
      const typename ops::vec out = s.lo != nullptr ? ops::sub(sum, ops::load(s.lo + y)) : sum;
      nan_seen = ops::either(nan_seen, ops::nan_lanes(out));
      ops::stream(s.out + y, out);
    }
  }
  if (ops::any(nan_seen))
    for (std::size_t z = vectors_from; z < y; ++z) s.out[z] = canonical_nan(s.out[z]);
  for (; y < end; ++y) one(y);
}

// One step of the row running sums over a column of m rows: cur = prev + the
// vertical window sums of the column (from its running sums, in the sections
// of windowsum_column_window_each), and when an output column is due, out = cur (lo
// null) or cur - lo. The output is not read again here, so it bypasses the
// cache: streaming stores need no read of the lines they fill, and leave the
// cache to the ring. Meanwhile the source column `ahead` (null for none) is
// fetched, so that the next group's running sums find it in cache instead of
// waiting for memory.
void row_sums_step(std::size_t m, std::size_t r, const double *column_sums, const double *prev, double *cur,
                   const double *lo, double *out, const double *ahead) {
  const row_step s{r, column_sums, prev, lo, ahead, column_sums[m - 1], cur, out};
  const std::size_t top_end = r + 1 < m ? r + 1 : m, edge_end = m - r;  // r <= m - 1
  const std::size_t a = top_end < edge_end ? top_end : edge_end, b = top_end < edge_end ? edge_end : top_end;
  row_sums_rows<true, false>(s, 0, a);
  row_sums_rows<false, false>(s, a, top_end);
  row_sums_rows<true, true>(s, top_end, b);
  row_sums_rows<false, true>(s, b, m);
}

// The horizontal pass is fed column by column with the vertical window sums:
// ring column x holds the row running sums up to column x, each from +0.0 in
// increasing column order. Output column x is complete once the sums reach
// column min(x + rh, n - 1), and subtracts the sums up to x - rh - 1: so
// 2 rh + 2 columns of sums are alive at once.
void fused_columns(const fused_sweep &s) {
  const std::size_t m = s.m, n = s.n, rh = s.rh;
  auto ring_column = [&s](std::size_t x) { return s.ring + s.m * (x % s.ring_columns); };
  for (std::size_t x = s.first; x < s.end; ++x) {
    const std::size_t k = x % fused_group;
    double *sums = s.column_sums + m * k;
    // Whole groups of columns first; the last few columns one by one.
    if (x >= n - n % fused_group)
      running_sum(m, s.src + m * x, sums);
    else if (k == 0)
      group_running_sums(m, s.src + m * x, s.column_sums);
    const double *lo = x >= 2 * rh + 1 ? ring_column(x - 2 * rh - 1) : nullptr;
    row_sums_step(m, s.rv, sums, x > 0 ? ring_column(x - 1) : s.zero, ring_column(x), lo,
                  x >= rh ? s.dst + m * (x - rh) : nullptr, x + fused_group < n ? s.src + m * (x + fused_group) : nullptr);
  }
  ops::fence();  // the streaming stores are complete before the caller reads dst
}

}  // namespace

}  // namespace voxbox::detail

#endif
