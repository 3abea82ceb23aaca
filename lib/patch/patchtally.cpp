#include "patch/count_coverage.h"

namespace patch {

bool coverage_counter_count(const block_grid &g, std::size_t *count) {
  std::size_t t = 0;
  return !__builtin_add_overflow(g.n[0], g.n[1], &t) && !__builtin_add_overflow(t, g.n[2], count);
}

void count_coverage(const block_grid &g, std::size_t *counters) {
  for (int d = 0; d < 3; ++d) {
    for (std::size_t k = 0; k < g.p[d]; ++k) {
      std::size_t *at = counters + block_start(g, d, k);
      for (std::size_t r = 0; r < g.b[d]; ++r) ++at[r];
    }
    counters += g.n[d];
  }
}

void write_coverage(const block_grid &g, const std::size_t *counters, double *out) {
  const std::size_t n0 = g.n[0], n1 = g.n[1], n2 = g.n[2];
  const std::size_t *cx = counters, *cy = cx + n0, *cz = cy + n1;
  // Column (j, k) is cx times w = cy[j] cz[k]. The first column first holds
  // cx converted to double and serves as the row every other column scales;
  // it gets its own factor last. Each count is a product of two whole
  // numbers below 2^53, rounded once, so it equals the count formed in the
  // size type and then converted.
  for (std::size_t i = 0; i < n0; ++i) out[i] = static_cast<double>(cx[i]);
  for (std::size_t k = 0; k < n2; ++k)
    for (std::size_t j = (k == 0); j < n1; ++j) {
      const double w = static_cast<double>(cy[j] * cz[k]);
      double *col = out + n0 * (j + n1 * k);
      for (std::size_t i = 0; i < n0; ++i) col[i] = out[i] * w;
    }
  const double w0 = static_cast<double>(cy[0] * cz[0]);
  for (std::size_t i = 0; i < n0; ++i) out[i] = out[i] * w0;
}

}  // namespace patch
