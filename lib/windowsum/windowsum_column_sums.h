// Column steps that the box filter passes share.
#ifndef VOXBOX_WINDOWSUM_WINDOWSUM_COLUMN_SUMS_H
#define VOXBOX_WINDOWSUM_WINDOWSUM_COLUMN_SUMS_H

#include <cstddef>

namespace voxbox::detail {

// Largest radius that changes a result along an extent of length len (> 0):
// beyond it the window already spans the whole extent.
inline std::size_t useful_radius(std::size_t r, std::size_t len) { return r < len ? r : len - 1; }

// Vertical window sums of a column of m > 0 elements, radius r <= m - 1,
// from its running sums work (work[y]: the sum of rows 0 .. y), handed to
// put(y, sum) row by row in three sections.
template <class Put>
inline void windowsum_column_window_each(std::size_t m, std::size_t r, const double *work, Put put) {
  // Top: nothing above the window, so the running sum at its lower edge; when
  // the window is taller than the column that edge is clipped to the last row.
  std::size_t y = 0;
  for (; y <= r; ++y) put(y, work[y + r < m ? y + r : m - 1]);
  // Middle: the window lies inside the column. Empty when m <= 2 r + 1.
  for (; y < m - r; ++y) put(y, work[y + r] - work[y - r - 1]);
  // Bottom: the column total less the sum above the window.
  for (; y < m; ++y) put(y, work[m - 1] - work[y - r - 1]);
}

// Vertical box sums of one column of m > 0 elements with radius r <= m - 1:
// work receives the running sum from +0.0 down the column, then dst its
// differences. dst may be src.
void windowsum_column_vdir(std::size_t m, std::size_t r, const double *src, double *work, double *dst);

// dst = hi - lo element by element over m elements, or a copy of hi when lo
// is null (the window reaches the first row or column); a NaN as the positive
// quiet NaN.
void windowsum_column_difference(std::size_t m, const double *hi, const double *lo, double *dst);

}  // namespace voxbox::detail

#endif
