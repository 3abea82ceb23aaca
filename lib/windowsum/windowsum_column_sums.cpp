/*
 * Window sums are differences of running sums, so their cost does not grow with the radius.
 */
#include "windowsum/windowsum_column_sums.h"

#include "core/canonical_nan.h"

namespace voxbox::detail {

void windowsum_column_vdir(std::size_t m, std::size_t r, const double *src, double *work, double *dst) {
  double s = 0.0;
  for (std::size_t y = 0; y < m; ++y) {
    s = s + src[y];
    work[y] = s;
  }
  // src has been read in full, so dst may overwrite it. With r = 1, 1 2 3 4 gives work 1 3 6 10
  // and dst 3 6 9 7.
  windowsum_column_window_each(m, r, work, [dst](std::size_t y, double v) { dst[y] = v; });
}

void windowsum_column_difference(std::size_t m, const double *hi, const double *lo, double *dst) {
  if (lo == nullptr) {
    for (std::size_t y = 0; y < m; ++y) dst[y] = canonical_nan(hi[y]);
  } else {
    for (std::size_t y = 0; y < m; ++y) dst[y] = canonical_nan(hi[y] - lo[y]);
  }
}

}  // namespace voxbox::detail
