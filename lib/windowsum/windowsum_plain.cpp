/*
 * Composes two one-dimensional passes into a box sum, the second taking the first's result out of
 * dst.
 */
#include "windowsum/windowsum_plain.h"

#include "core/call_control.h"

namespace voxbox::detail {

void windowsum_plain(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                     std::size_t rv, std::size_t rh, call_control *control) {
  windowsum_vdir(m, n, dst, src, work, rv);
  if (control) control->step(1);
  windowsum_hdir(m, n, dst, dst, work, rh);
}

}  // namespace voxbox::detail
