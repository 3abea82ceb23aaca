#include "windowsum/windowsum_column_sums.h"
#include "windowsum/windowsum_plain.h"

namespace voxbox::detail {

void windowsum_vdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                    std::size_t r) {
  if (m == 0) return;
  r = useful_radius(r, m);
  // Each column is finished before the next, so one column of work serves all.
  for (std::size_t x = 0; x < n; ++x) windowsum_column_vdir(m, r, src + m * x, work, dst + m * x);
}

}  // namespace voxbox::detail
