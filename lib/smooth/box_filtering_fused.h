// The box sums of box_filtering.h in one sweep over the columns: each
// column's vertical window sums feed the row running sums at once, and only
// the last min(2 rh + 2, n) columns of those are kept in a ring, so no m x n
// work array is needed. Same bits as the plain passes, NaN included (every
// NaN result is the positive quiet NaN). x86-64 only: one column loop per
// instruction set, chosen by the caller.
//
// The rows may be cut into bands swept side by side on threads: each row's
// running sums along the columns are its own, and each column's running sum
// down the rows is carried from band to band, so every element is computed
// with the same operations whatever the bands. A band forms the column
// running sums of its own rows and of the rv + 1 rows above and rv below
// them that its windows reach (the neighbouring bands form those too, with
// the same bits).
#ifndef VOXBOX_SMOOTH_BOX_FILTERING_FUSED_H
#define VOXBOX_SMOOTH_BOX_FILTERING_FUSED_H

#include <cstddef>

// Columns whose running sums advance together: their chains of additions are
// independent, so interleaving them hides the latency of each.
constexpr std::size_t fused_group = 8;

// One sweep: its image, its radii and its ring.
struct fused_sweep {
  std::size_t m, n;    // both > 0
  std::size_t rv, rh;  // rv <= m - 1, rh <= n - 1
  const double *src;
  double *dst;               // must not overlap src
  double *ring;              // ring_columns * m: row running sums
  std::size_t ring_columns;  // min(2 rh + 2, n)
  const double *zero;        // m zeros: the row sums before column 0
};

// One band of rows: the output rows it writes, the rows of the column
// running sums those need, and the running sums carried in from the band
// above and out to the band below.
struct fused_band {
  std::size_t first, end;            // output rows first .. end - 1
  std::size_t sums_first, sums_end;  // max(0, first - rv - 1) .. min(m, end + rv) - 1
  double *column_sums;               // fused_group columns of sums_end - sums_first rows
  const double *carry_in;            // n: column running sums at row sums_first - 1, or null at row 0
  double *carry_out;                 // n: the same at row carry_row, or null for the last band
  std::size_t carry_row;             // the next band's sums_first - 1
};

// Columns x_begin .. x_end - 1 of one band (x_begin a multiple of
// fused_group): its rows of output columns x - rh, its rows of the ring, and
// its carry out. One per instruction set, each with internal helpers only;
// call the AVX2 one only where the processor has AVX2.
void box_fused_columns_sse2(const fused_sweep &s, const fused_band &b, std::size_t x_begin,
                            std::size_t x_end);
void box_fused_columns_avx2(const fused_sweep &s, const fused_band &b, std::size_t x_begin,
                            std::size_t x_end);
using box_fused_columns = void (*)(const fused_sweep &s, const fused_band &b, std::size_t x_begin,
                                   std::size_t x_end);

// How a sweep is shared: bands of about band_rows rows, on up to `threads`
// threads.
struct fused_plan {
  std::size_t band_rows;
  std::size_t threads;
};

// One band on one thread for small images; else bands of at least 512 rows,
// and of eight times the rows their windows reach beyond them, on as many
// threads as the machine has cores.
fused_plan default_fused_plan(std::size_t m, std::size_t n, std::size_t rv);

// The whole sweep over any m x n image (an empty one writes nothing) and any
// radii, with the given column loop. Allocates (min(2 rh + 2, n) + 9) * m
// doubles, plus, when there is more than one band, 8 (2 rv + 1) rows and n
// doubles per band (std::bad_alloc when it cannot). dst must not overlap src.
void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                         std::size_t rh, box_fused_columns columns, const fused_plan &plan);

#endif
