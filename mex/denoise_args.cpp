/*
 * Turns the host's raw argument list into a denoise_args record, or ends the call at the first
 * check that fails. The order matters: the argument count is settled before an input is touched,
 * and the volume's element count is known before the block limit that depends on it. Radius,
 * half-size and switch stay doubles until the last check has passed, and are narrowed only then.
 */
#include "mex/denoise_args.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "mex/gateway.h"

namespace {

// Coordinates reach up to max_block_half_size (and the bias smoothing a few
// more) beyond an extent; this margin keeps them in 32 bits.
constexpr std::size_t coordinate_margin = 1024;
constexpr std::size_t index_limit = std::size_t(1) << 31;

double read_number(const char *routine, const mxArray *a, const char *reason,
                   const char *message) {
  double v = 0;
  if (!gateway::read_scalar(a, &v) || !std::isfinite(v)) gateway::fail(routine, reason, message);
  return v;
}

// A finite number that truncates to an integer of at least 0.
double read_radius(const char *routine, const mxArray *a, const char *reason,
                   const char *message) {
  // Truncation comes before the sign test, so -0.5 passes as 0 while -1 is refused.
  const double t = std::trunc(read_number(routine, a, reason, message));
  if (t < 0) gateway::fail(routine, reason, message);
  return t;
}

}  // namespace

denoise_args read_denoise_args(const char *routine, int output_count, int input_count,
                               const mxArray **inputs, int expected_inputs) {
  static const char *const counts[] = {"zero", "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
  if (input_count != expected_inputs) {
    char message[64];
    std::snprintf(message, sizeof message, "Exactly %s inputs are required.",
                  counts[std::min(expected_inputs, 9)]);
    gateway::fail(routine, "invalidInputCount", message);
  }
  if (output_count > 1) gateway::fail(routine, "tooManyOutputs", "At most one output is allowed.");

  const mxArray *volume = inputs[0];
  if (!gateway::is_real_double(volume))
    gateway::fail(routine, "invalidVolume", "The volume must be a real, dense double array.");
  if (gateway::dimension_count(volume) > 3)
    gateway::fail(routine, "tooManyDimensions", "The volume must have at most three dimensions.");
  std::size_t count = 0;
  // An overflowing product is refused by the first operand, so count is compared only when it was
  // really set.
  if (!gateway::element_count(volume, &count) || count >= index_limit)
    gateway::fail(routine, "volumeTooLarge", "The volume must have fewer than 2^31 elements.");

  denoise_args a;
  // With a zero extent the other extents may still be huge, so the casts are skipped and nx, ny
  // and nz keep their 0.
  if (count > 0) {
    // The largest extent let through is 2^31 - 1025; adding the margin of 1024 gives 2^31 - 1, the
    // top of int32_t.
    for (std::size_t d = 0; d < 3; ++d)
      if (gateway::extent(volume, d) > index_limit - 1 - coordinate_margin)
        gateway::fail(routine, "extentTooLarge",
                     "Each extent of the volume must be below 2^31 - 1024.");
    a.volume = mxGetPr(volume);
    a.nx = static_cast<int32_t>(gateway::extent(volume, 0));
    a.ny = static_cast<int32_t>(gateway::extent(volume, 1));
    a.nz = static_cast<int32_t>(gateway::extent(volume, 2));
  }

  const double v = read_radius(routine, inputs[1], "invalidSearchRadius",
                               "The search radius must be a finite number of at least 0.");
  const double f = read_radius(routine, inputs[2], "invalidBlockSize",
                               "The block half-size must be a finite number of at least 0.");
  // Worked out in double, so a huge f exceeds the limit instead of wrapping. For a volume of up to
  // 2^20 elements, f = 50 gives 101^3 = 1030301 and passes, f = 51 gives 103^3 = 1092727 and
  // fails.
  const double w = 2 * f + 1;
  if (count > 0 && w * w * w > std::max(static_cast<double>(count), block_voxel_floor))
    gateway::fail(routine, "blockTooLarge",
                 "The block must not hold more voxels than the volume or 2^20, whichever is more.");
  const double rician = read_number(routine, inputs[expected_inputs - 1], "invalidRicianSwitch",
                                    "The Rician switch must be a finite number.");

  // No candidate lies farther than the largest extent, so a larger radius
  // changes nothing; reducing it keeps c + v in 32 bits.
  const int32_t widest = std::max({a.nx, a.ny, a.nz});
  // The minimum is taken before the cast because v may lie far outside int32_t.
  a.v = static_cast<int32_t>(std::min(v, static_cast<double>(widest)));
  // An empty volume skips the block limit, so f has no upper bound there and must not be cast.
  a.f = count > 0 ? static_cast<int32_t>(f) : 0;
  a.rician = std::trunc(rician) > 0;
  return a;
}
