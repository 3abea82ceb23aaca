#include "voldenoise_local/rician_bias.h"

#include <cmath>
#include <cstddef>

#include "core/exp.h"
#include "voldenoise_local/bessel.h"
#include "denoise_common/line_parts.h"
#include "denoise_common/rician.h"

namespace voxbox::detail {

namespace {

// pi/8 rounded to 13 decimals; the rounded value is part of the factor's
// definition, so it is not replaced by M_PI / 8.
constexpr double correction_coefficient = 0.3926990816875;
constexpr double lower_limit = 0.001;
constexpr double upper_limit = 10.0;

}  // namespace

double rician_correction_factor(double theta) {
  const double q = theta * theta;
  const double a = (q + 2.0) * bessel_i0(q / 4.0) + q * bessel_i1(q / 4.0);
  // Left to right: for large theta the exponential underflows to 0 first and
  // keeps the product finite (0 * a * a) while a * a alone would overflow.
  double xi = (q + 2.0) - correction_coefficient * exp_cr(-q / 2.0) * a * a;
  if (xi < lower_limit) xi = 1;
  if (xi > upper_limit) xi = 1;
  return xi;
}

void rician_bias_map(double *noise_map, const double *smoothed, const double *mean_map,
                     std::int32_t nx, std::int32_t ny, std::int32_t nz, unsigned threads,
                     call_control *control) {
  run_line_parts(static_cast<std::int64_t>(ny) * nz, nx, threads, [&](line_part lines) {
    for (std::int64_t p = lines.first * nx; p < lines.end * nx; ++p) {
      if (!(smoothed[p] > 0)) continue;
      const double sigma = noise_deviation(smoothed[p]);
      const double xi = rician_correction_factor(mean_map[p] / sigma);
      const double bias = rician_bias_factor * (smoothed[p] / xi);
      noise_map[p] = std::isnan(bias) ? 0.0 : bias;
    }
  }, control);
}

}  // namespace voxbox::detail
