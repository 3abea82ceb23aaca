/*
 * Solves units one element at a time: gathers the 3x3 matrix from nine arrays, runs eig_power and
 * stores whichever results have an output array.
 */
#include "eigpairfield/eigpair_units.h"

namespace voxbox::detail {

void solve_units_scalar(const eigpair_work &work, std::uint64_t first, std::uint64_t last) {
  const voxbox::eigpair_field &f = work.field;
  double matrix[9], start[3], eigenvector[3], value, scratch[6];
  for (std::uint64_t u = first; u < last; ++u) {
    if (work.warm)
      for (double &c : start) c = default_start_component;
    for (std::uint64_t r = 0; r < work.unit_length; ++r) {
      // With 4 rows in warm start, unit 2 covers elements 8 to 11; otherwise i equals u.
      const std::uint64_t i = u * work.unit_length + r;
      for (int p = 0; p < 9; ++p) matrix[p] = f.a[matrix_input[p]][i];
      if (!work.warm) {
        start[0] = f.sx[i];
        start[1] = f.sy[i];
        start[2] = f.sz[i];
      }
      eig_power(eigenvector, &value, matrix, start, scratch, work.limits);
      if (f.vx) f.vx[i] = canonical_nan(eigenvector[0]);
      if (f.vy) f.vy[i] = canonical_nan(eigenvector[1]);
      if (f.vz) f.vz[i] = canonical_nan(eigenvector[2]);
      if (f.value) f.value[i] = canonical_nan(value);
      // A NaN eigenvector therefore carries on down the column until the next unit resets start.
      if (work.warm)
        for (int c = 0; c < 3; ++c) start[c] = eigenvector[c];
    }
  }
}

}  // namespace voxbox::detail
