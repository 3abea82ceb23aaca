// The denoisers' volume checks, and those of voldenoise and
// voldenoise_local. Both take the volume first,
// then the search radius and the block half-size, and the Rician switch last;
// voldenoise has its noise level in between, checked after the switch.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/protocol/arg_rules.h"
#include "lib/voldenoise/voldenoise_protocol.h"
#include "lib/voldenoise_local/voldenoise_local_protocol.h"

namespace voxbox {

namespace {

using namespace detail::rules;

constexpr std::size_t index_limit = std::size_t(1) << 31;
// Coordinates reach up to 644 (the largest half-size) and the bias smoothing
// a few more beyond an extent; this margin keeps them in 32 bits.
constexpr std::size_t coordinate_margin = 1024;

}  // namespace

detail::checked_volume detail::check_denoise_volume(const char *routine, const arg &volume,
                                                    volume_reach reach) {
  if (!rules::is_real_double(volume)) fail(routine, "invalidVolume");
  if (rules::dimension_count(volume) > 3) fail(routine, "tooManyDimensions");
  checked_volume v;
  if (!rules::element_count(volume, &v.count) || (reach == volume_reach::one_call && v.count >= index_limit))
    fail(routine, "volumeTooLarge");
  if (v.count > 0) {
    for (std::size_t d = 0; d < 3; ++d)
      if (rules::extent(volume, d) > index_limit - 1 - coordinate_margin) fail(routine, "extentTooLarge");
    v.view = volume_view{static_cast<const double *>(volume.data),
                         static_cast<std::int32_t>(rules::extent(volume, 0)),
                         static_cast<std::int32_t>(rules::extent(volume, 1)),
                         static_cast<std::int32_t>(rules::extent(volume, 2))};
  }
  return v;
}

double detail::read_finite(const char *routine, const arg &a, const char *reason) {
  double v = 0;
  if (!rules::read_scalar(a, &v) || !std::isfinite(v)) fail(routine, reason);
  return v;
}

double detail::read_radius(const char *routine, const arg &a, const char *reason) {
  const double t = std::trunc(read_finite(routine, a, reason));
  if (t < 0) fail(routine, reason);
  return t;
}

namespace {

// A block may hold at most this many voxels, or as many as the volume when
// that is more: it bounds each worker's block buffer (and the time one block
// comparison takes) by the volume's own size, whatever half-size is asked for.
// Hence, for every volume that passes (fewer than 2^31 elements),
// (2f+1)^3 < 2^31 and f <= 644.
constexpr double block_voxel_floor = 1048576;  // 2^20

struct common_args {
  volume_view volume{nullptr, 0, 0, 0};  // extents 0 when the volume is empty
  std::int32_t v = 0, f = 0;
  bool rician = false;
};

// In order: the input and output counts; the volume (check_denoise_volume);
// the search radius and the block half-size finite and at least 0 after truncation toward zero; a block of
// (2f+1)^3 voxels no larger than the volume or 2^20 voxels, whichever is more
// (only for a volume with elements); the last input a finite number. A block
// half-size larger than an extent is allowed: mirroring keeps reflecting.
common_args check_common(const char *routine, const arg *inputs, int input_count, int output_count,
                         int expected_inputs, volume_reach reach) {
  check_counts(routine, input_count, expected_inputs, expected_inputs, output_count, 1);
  const detail::checked_volume checked = detail::check_denoise_volume(routine, inputs[0], reach);
  const std::size_t count = checked.count;
  common_args a;
  a.volume = checked.view;

  const double v = detail::read_radius(routine, inputs[1], "invalidSearchRadius");
  const double f = detail::read_radius(routine, inputs[2], "invalidBlockSize");
  const double w = 2 * f + 1;
  // Served in regions, a larger volume allows no larger block than one call's.
  const double block_room = static_cast<double>(std::min(count, index_limit - 1));
  if (count > 0 && w * w * w > std::max(block_room, block_voxel_floor))
    fail(routine, "blockTooLarge");
  const double rician = detail::read_finite(routine, inputs[expected_inputs - 1], "invalidRicianSwitch");

  // No candidate lies farther than the largest extent, so a larger radius
  // changes nothing; reducing it keeps c + v in 32 bits.
  const std::int32_t widest = std::max({a.volume.nx, a.volume.ny, a.volume.nz});
  a.v = static_cast<std::int32_t>(std::min(v, static_cast<double>(widest)));
  a.f = count > 0 ? static_cast<std::int32_t>(f) : 0;
  a.rician = std::trunc(rician) > 0;
  return a;
}

}  // namespace

voldenoise_call check_voldenoise(const arg *inputs, int input_count, int output_count,
                                 volume_reach reach) {
  const char *routine = "voldenoise";
  const common_args a = check_common(routine, inputs, input_count, output_count, 5, reach);
  double h = 0;
  if (!read_scalar(inputs[3], &h) || !std::isfinite(h) || !(h > 0)) fail(routine, "invalidNoiseLevel");
  return {a.volume, voldenoise_params{a.v, a.f, h, a.rician}};
}

voldenoise_local_call check_voldenoise_local(const arg *inputs, int input_count, int output_count,
                                             volume_reach reach) {
  const common_args a =
      check_common("voldenoise_local", inputs, input_count, output_count, 4, reach);
  return {a.volume, voldenoise_local_params{a.v, a.f, a.rician}};
}

void check_voldenoise_local_noise_map(const voldenoise_local_params &params) {
  if (!params.rician) fail("voldenoise_local", "noiseMapNeedsRician");
}

}  // namespace voxbox
