#include "smooth/box_filtering_fused.h"

#if defined(__x86_64__)
#include <algorithm>
#include <thread>
#include <vector>

#include "smooth/band_pieces.h"
#include "smooth/box_columns.h"

namespace {

// Columns a thread does at a time: a few microseconds' work for a band of
// some hundreds of rows.
constexpr std::size_t piece_columns = fused_group;

// Images below this many elements take a fraction of a millisecond: not
// worth starting a thread.
constexpr std::size_t least_shared_elements = std::size_t{1} << 18;

}  // namespace

fused_plan default_fused_plan(std::size_t m, std::size_t n, std::size_t rv) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1 || m * n < least_shared_elements) return {m, 1};
  // A band's column running sums reach 2 rv + 1 rows beyond it; at eight
  // times that many rows the overlap costs little.
  const std::size_t reach = m > rv ? rv + 1 : m;
  return {std::max<std::size_t>(512, 8 * reach), cores};
}

void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                         std::size_t rh, box_fused_columns columns, const fused_plan &plan) {
  if (m == 0 || n == 0) return;
  rv = useful_radius(rv, m);
  rh = useful_radius(rh, n);
  // (2 rh + 2 cannot overflow: rh < n, and n columns of doubles exist.)
  const std::size_t ring_columns = std::min(2 * rh + 2, n);
  std::vector<double> ring(ring_columns * m);
  const std::vector<double> zero(m, 0.0);
  const fused_sweep s{m, n, rv, rh, src, dst, ring.data(), ring_columns, zero.data()};

  // Bands of equal height, give or take a row.
  const std::size_t band_rows = std::min(std::max<std::size_t>(plan.band_rows, 1), m);
  const std::size_t bands = (m + band_rows - 1) / band_rows;
  std::vector<fused_band> band(bands);
  std::size_t sums_rows = 0;
  for (std::size_t j = 0; j < bands; ++j) {
    fused_band &b = band[j];
    b.first = m * j / bands;
    b.end = m * (j + 1) / bands;
    b.sums_first = b.first > rv ? b.first - rv - 1 : 0;
    b.sums_end = std::min(m, b.end + rv);
    sums_rows += b.sums_end - b.sums_first;
  }
  std::vector<double> sums(fused_group * sums_rows), carries((bands - 1) * n);
  double *next_sums = sums.data();
  for (std::size_t j = 0; j < bands; ++j) {
    fused_band &b = band[j];
    b.column_sums = next_sums;
    next_sums += fused_group * (b.sums_end - b.sums_first);
    b.carry_in = b.sums_first > 0 ? carries.data() + (j - 1) * n : nullptr;
    const bool carries_out = j + 1 < bands && band[j + 1].sums_first > 0;
    b.carry_out = carries_out ? carries.data() + j * n : nullptr;
    b.carry_row = carries_out ? band[j + 1].sums_first - 1 : 0;
  }

  const std::size_t pieces = (n + piece_columns - 1) / piece_columns;
  run_band_pieces(bands, pieces, plan.threads, [&](std::size_t j, std::size_t p) {
    const std::size_t x_end = std::min(n, (p + 1) * piece_columns);
    columns(s, band[j], p * piece_columns, x_end);
    if (x_end < n) return;
    // The band's rows of the last rh output columns: the row sums have
    // reached column n - 1.
    const fused_band &b = band[j];
    auto ring_rows = [&](std::size_t x) { return ring.data() + m * (x % ring_columns) + b.first; };
    for (std::size_t x = n - rh; x < n; ++x)
      box_column_difference(b.end - b.first, ring_rows(n - 1), x > rh ? ring_rows(x - rh - 1) : nullptr,
                            dst + m * x + b.first);
  });
}

#endif
