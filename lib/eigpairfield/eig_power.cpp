#include "eigpairfield/eig_power.h"

#include <cmath>

#include "core/call_control.h"
#include "eigpairfield/power_scaling.h"
#include "eigpairfield/vector_kernels.h"

namespace voxbox::detail {

bool stop_requested(const power_limits &limits) {
  return limits.control != nullptr && limits.control->stop_requested();
}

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
    scale_start_alone(y);
    mtimes_sv(y, 1.0 / norm_v(y, 3), 3);
  }
  double a[9];
  for (int p = 0; p < 9; ++p) a[p] = matrix[p];
  const power_scale scale = scale_power_problem(a, x);
  // The first step compares y with the start as given, and its norm carries
  // the start's scale (power_scaling.h); later steps start from a unit y.
  double dot_scale = scale_back(1.0, scale.start);
  std::uint64_t steps = 0;
  while (steps < limits.cap) {
    if (steps % steps_between_stop_checks == steps_between_stop_checks - 1 && stop_requested(limits)) break;
    mtimes_mv(y, a, x, 3, 3);
    s = norm_v(y, 3);
    // Multiply by the reciprocal rather than divide: it sets the last bit.
    const double f = 1.0 / s;
    mtimes_sv(y, f, 3);
    const double d = dot_vv(y, x, 3) * dot_scale;
    dot_scale = 1.0;
    ++steps;
    if (std::fabs(d - 1.0) < limits.tolerance) break;
    // A NaN norm makes y all NaN, so the next iterate and every later y and
    // norm are all NaN too: the cap would change nothing.
    if (s != s) break;
    for (int i = 0; i < 3; ++i) x[i] = y[i];
  }
  for (int i = 0; i < 3; ++i) eigenvector[i] = y[i];
  *value = scale_back(s, scale.matrix + (steps == 1 ? scale.start : 0));
}

}  // namespace voxbox::detail
