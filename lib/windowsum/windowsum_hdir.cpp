#include <vector>

#include "windowsum/windowsum_column_sums.h"
#include "windowsum/windowsum_plain.h"

namespace voxbox::detail {

void windowsum_hdir(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                    std::size_t r) {
  if (m == 0 || n == 0) return;
  r = useful_radius(r, n);
  {
    // One running sum per row, so the image is read in storage order.
    std::vector<double> row_sum(m, 0.0);
    for (std::size_t x = 0; x < n; ++x) {
      const double *s = src + m * x;
      double *w = work + m * x;
      for (std::size_t y = 0; y < m; ++y) {
        row_sum[y] = row_sum[y] + s[y];
        w[y] = row_sum[y];
      }
    }
  }
  // src is not read from here on, which lets it be dst. Column x sums columns
  // max(0, x - r) .. min(n - 1, x + r): the running sum at the right edge less
  // the one just left of the window, when there is one.
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t hi = x + r < n ? x + r : n - 1;
    const double *lo = x > r ? work + m * (x - r - 1) : nullptr;
    windowsum_column_difference(m, work + m * hi, lo, dst + m * x);
  }
}

}  // namespace voxbox::detail
