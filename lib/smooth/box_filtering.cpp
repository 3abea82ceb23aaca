/*
 * Gives the control one step between the two passes, when dst holds only vertical sums; a null
 * control skips it.
 */
#include "smooth/box_filtering.h"

#include "core/call_control.h"

namespace voxbox::detail {

void box_filtering(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                   std::size_t rv, std::size_t rh, call_control *control) {
  box_filtering_vdir(m, n, dst, src, work, rv);
  if (control) control->step(1);
  box_filtering_hdir(m, n, dst, dst, work, rh);
}

}  // namespace voxbox::detail
