#include "eigpair/eig_power.h"

#include <cmath>

#include "eigpair/vector_kernels.h"

void eig_power(double *eigenvector, double *value, const double *matrix, const double *start,
               double *scratch, const power_limits &limits) {
  double *y = scratch;
  double *x = scratch + 3;
  for (int i = 0; i < 3; ++i) x[i] = start[i];

  double s = 0.0;
  if (limits.cap == 0) {
    // Nothing was iterated; hand back the start direction as a unit vector so
    // the result stays defined (and the warm-start chain has a start).
    for (int i = 0; i < 3; ++i) y[i] = x[i];
    mtimes_sv(y, 1.0 / norm_v(y, 3), 3);
  }
  for (std::uint64_t k = 0; k < limits.cap; ++k) {
    mtimes_mv(y, matrix, x, 3, 3);
    s = norm_v(y, 3);
    // Multiply by the reciprocal rather than divide: it sets the last bit.
    const double f = 1.0 / s;
    mtimes_sv(y, f, 3);
    const double d = dot_vv(y, x, 3);
    if (std::fabs(d - 1.0) < limits.tolerance) break;
    for (int i = 0; i < 3; ++i) x[i] = y[i];
  }
  for (int i = 0; i < 3; ++i) eigenvector[i] = y[i];
  *value = s;
}
