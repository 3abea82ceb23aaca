// Modified Bessel functions of the first kind, orders 0 and 1, by the
// classic polynomial approximations (relative error about 1e-7), which is
// all the Rician correction factor needs.
#ifndef VOXBOX_VOLDENOISE_LOCAL_BESSEL_H
#define VOXBOX_VOLDENOISE_LOCAL_BESSEL_H

namespace voxbox::detail {

double bessel_i0(double x);  // even in x
double bessel_i1(double x);  // odd in x

}  // namespace voxbox::detail

#endif
