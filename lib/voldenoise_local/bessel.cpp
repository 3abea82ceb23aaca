#include "voldenoise_local/bessel.h"

#include <cmath>

#include "core/exp.h"

namespace voxbox::detail {

// Both functions switch at |x| = 3.75: below it a polynomial in (x/3.75)^2,
// above it exp(|x|)/sqrt(|x|) times a polynomial in 3.75/|x|. The nesting is
// fixed, and the exponential is the library's own, so that every platform
// gives the same bits.

double bessel_i0(double x) {
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double t = x / 3.75;
    const double y = t * t;
    return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 +
                 y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
  }
  const double y = 3.75 / ax;
  const double p = 0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 +
                   y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 +
                   y * (-0.01647633 + y * 0.00392377)))))));
  return (exp_cr(ax) / std::sqrt(ax)) * p;
}

double bessel_i1(double x) {
  const double ax = std::fabs(x);
  double value = 0;
  if (ax < 3.75) {
    const double t = x / 3.75;
    const double y = t * t;
    const double p = 0.5 + y * (0.87890594 + y * (0.51498869 + y * (0.15084934 +
                     y * (0.02658733 + y * (0.00301532 + y * 0.00032411)))));
    value = ax * p;
  } else {
    const double y = 3.75 / ax;
    const double p = 0.39894228 + y * (-0.03988024 + y * (-0.00362018 + y * (0.00163801 +
                     y * (-0.01031555 + y * (0.02282967 + y * (-0.02895312 +
                     y * (0.01787654 + y * -0.00420059)))))));
    value = (exp_cr(ax) / std::sqrt(ax)) * p;
  }
  return x < 0 ? -value : value;
}

}  // namespace voxbox::detail
