#include "windowsum/windowsum_fused.h"

#if defined(__x86_64__)
#include <algorithm>
#include <vector>

#include "core/call_control.h"
#include "windowsum/windowsum_column_sums.h"

namespace voxbox::detail {

namespace {

// Elements between two checks of the control, about: runs of whole groups of
// columns, long enough that ending one costs nothing measurable.
constexpr std::size_t run_elements = std::size_t(1) << 20;

}  // namespace

void windowsum_fused(std::size_t m, std::size_t n, double *dst, const double *src, std::size_t rv,
                     std::size_t rh, windowsum_fused_columns columns, call_control *control) {
  if (m == 0 || n == 0) return;
  call_control unwatched(nullptr);
  call_control &ctl = control ? *control : unwatched;
  rv = useful_radius(rv, m);
  rh = useful_radius(rh, n);
  // (2 rh + 2 cannot overflow: rh < n, and n columns of doubles exist.)
  const std::size_t ring_columns = std::min(2 * rh + 2, n);
  std::vector<double> ring(ring_columns * m), column_sums(fused_group * m);
  const std::vector<double> zero(m, 0.0);
  fused_sweep s{m, n, rv, rh, src, dst, ring.data(), ring_columns, column_sums.data(), zero.data(), 0, 0};
  const std::size_t run = (run_elements / m / fused_group + 1) * fused_group;
  ctl.set_work(n);
  for (; s.first < n; s.first = s.end) {
    s.end = n - s.first > run ? s.first + run : n;
    columns(s);
    ctl.step(s.end - s.first);
  }
  // The last rh output columns: the row sums have reached column n - 1.
  auto ring_column = [&](std::size_t x) { return ring.data() + m * (x % ring_columns); };
  for (std::size_t x = n - rh; x < n; ++x)
    windowsum_column_difference(m, ring_column(n - 1), x > rh ? ring_column(x - rh - 1) : nullptr, dst + m * x);
}

}  // namespace voxbox::detail

#endif
