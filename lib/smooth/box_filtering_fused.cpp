#include "smooth/box_filtering_fused.h"

#if defined(__x86_64__)
#include <algorithm>
#include <vector>

#include "smooth/box_columns.h"

void box_filtering_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                         std::size_t rh, box_fused_columns columns) {
  if (m == 0 || n == 0) return;
  rv = useful_radius(rv, m);
  rh = useful_radius(rh, n);
  // (2 rh + 2 cannot overflow: rh < n, and n columns of doubles exist.)
  const std::size_t ring_columns = std::min(2 * rh + 2, n);
  std::vector<double> ring(ring_columns * m), column_sums(fused_group * m);
  const std::vector<double> zero(m, 0.0);
  const fused_sweep s{m, n, rv, rh, src, dst, ring.data(), ring_columns, column_sums.data(), zero.data()};
  columns(s);
  // The last rh output columns: the row sums have reached column n - 1.
  auto ring_column = [&](std::size_t x) { return ring.data() + m * (x % ring_columns); };
  for (std::size_t x = n - rh; x < n; ++x)
    box_column_difference(m, ring_column(n - 1), x > rh ? ring_column(x - rh - 1) : nullptr, dst + m * x);
}

#endif
