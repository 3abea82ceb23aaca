#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/call_control.h"
#include "patch/block_grid.h"

namespace voxbox {

namespace {

// The blocks of a grid are products of one-dimensional ranges, so the number
// of blocks covering element (i, j, k) is cx[i] cy[j] cz[k], where cx[i]
// counts the first-dimension positions whose block covers index i, and so on.
// The counters hold cx, cy and cz one after the other, zero on entry.
void count_coverage(const block_grid &g, std::size_t *counters) {
  for (int d = 0; d < 3; ++d) {
    for (std::size_t k = 0; k < g.p[d]; ++k) {
      std::size_t *at = counters + detail::patch::block_start(g, d, k);
      for (std::size_t r = 0; r < g.b[d]; ++r) ++at[r];
    }
    counters += g.n[d];
  }
}

// Writes every element's count as a double. Needs b[0] and b[1] b[2] below
// 2^53, which holds for any output that fits in memory; the counts are then
// exact.
void write_coverage(const block_grid &g, const std::size_t *counters, double *out,
                    detail::call_control &control) {
  const std::size_t n0 = g.n[0], n1 = g.n[1], n2 = g.n[2];
  const std::size_t *cx = counters, *cy = cx + n0, *cz = cy + n1;
  // Work in columns, checked about once per 2^20 elements written.
  control.set_work(std::uint64_t(n1) * n2, std::max<std::uint64_t>(1, (std::uint64_t(1) << 20) / n0));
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
      control.step(1);
    }
  const double w0 = static_cast<double>(cy[0] * cz[0]);
  for (std::size_t i = 0; i < n0; ++i) out[i] = out[i] * w0;
}

}  // namespace

void patchtally(const block_grid &g, double *out, const control *c) {
  detail::call_control control(c);
  // A counter count beyond the size type is beyond any memory as well.
  std::size_t n01 = 0, counters = 0;
  std::vector<std::size_t> counts;
  if (detail::add_overflow(g.n[0], g.n[1], &n01) || detail::add_overflow(n01, g.n[2], &counters) ||
      counters > counts.max_size())
    throw std::bad_alloc();
  counts.assign(counters, 0);
  count_coverage(g, counts.data());
  write_coverage(g, counts.data(), out, control);
  control.finish();
}

}  // namespace voxbox
