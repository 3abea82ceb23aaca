// voldenoise_grouped's checks: the volume as the other denoisers', the noise
// level and the Rician switch, then the optional pilot and sizes, each empty
// for its default.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lib/protocol/arg_rules.h"
#include "lib/voldenoise_grouped/voldenoise_grouped_protocol.h"

namespace voxbox {

namespace {

using namespace detail::rules;

constexpr const char *routine = "voldenoise_grouped";

bool given(const arg *inputs, int input_count, int k) {
  if (k >= input_count) return false;
  std::size_t count = 0;
  return !element_count(inputs[k], &count) || count > 0;
}

// A finite number truncated toward zero, from low to high.
std::int32_t read_size(const arg &a, double low, double high, const char *reason) {
  const double t = std::trunc(detail::read_finite(routine, a, reason));
  if (t < low || t > high) fail(routine, reason);
  return static_cast<std::int32_t>(t);
}

// The pilot: of the volume's class and extents, and finite wherever the
// volume is (a NaN would rank blocks arbitrarily and spread over groups).
const double *read_pilot(const arg &pilot, const arg &volume, std::size_t count) {
  if (!is_real_double(pilot) || dimension_count(pilot) > 3) fail(routine, "invalidPilot");
  for (std::size_t d = 0; d < 3; ++d)
    if (extent(pilot, d) != extent(volume, d)) fail(routine, "invalidPilot");
  const double *p = static_cast<const double *>(pilot.data);
  const double *v = static_cast<const double *>(volume.data);
  if (!p || !v) return p;  // described only, served region by region: each region's call checks its part
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(p[i]) && std::isfinite(v[i])) fail(routine, "pilotNotFinite");
  return p;
}

}  // namespace

voldenoise_grouped_call check_voldenoise_grouped(const arg *inputs, int input_count, int output_count,
                                                 volume_reach reach) {
  check_counts(routine, input_count, 3, 8, output_count, 1);
  const detail::checked_volume volume = detail::check_denoise_volume(routine, inputs[0], reach);
  voldenoise_grouped_call c{volume.view, nullptr, {}};
  voldenoise_grouped_params &p = c.params;
  double sigma = 0;
  if (!read_scalar(inputs[1], &sigma) || !(sigma >= 1e-100 && sigma <= 1e100))
    fail(routine, "invalidNoiseLevel");
  p.sigma = sigma;
  p.rician = std::trunc(detail::read_finite(routine, inputs[2], "invalidRicianSwitch")) > 0;
  if (given(inputs, input_count, 3)) c.pilot = read_pilot(inputs[3], inputs[0], volume.count);
  if (given(inputs, input_count, 4))
    p.block_size = read_size(inputs[4], 1, grouped_most_block, "invalidBlockSize");
  if (given(inputs, input_count, 5)) p.step = read_size(inputs[5], 1, p.block_size, "invalidStep");
  else p.step = std::min(p.step, p.block_size);
  if (given(inputs, input_count, 6)) {
    // No block position lies farther than the largest extent: a larger radius
    // changes nothing.
    const double r = detail::read_radius(routine, inputs[6], "invalidSearchRadius");
    const std::int32_t widest = std::max({volume.view.nx, volume.view.ny, volume.view.nz, 1});
    p.search_radius = static_cast<std::int32_t>(std::min(r, static_cast<double>(widest)));
  }
  if (given(inputs, input_count, 7))
    p.group_size = read_size(inputs[7], 1, grouped_most_group, "invalidGroupSize");
  return c;
}

}  // namespace voxbox
