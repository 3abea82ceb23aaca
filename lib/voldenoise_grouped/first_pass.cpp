/*
 * Chains three denoising passes, each result guiding the next. Both grouped passes filter the
 * original volume and take the previous estimate only as their pilot.
 */
#include "voldenoise_grouped/first_pass.h"

#include <algorithm>
#include <cstddef>

#include "core/call_phase.h"
#include "denoise_common/work_array.h"

namespace voxbox::detail {

namespace {

// Where each pass ends in the call's progress: their shares of the time on a
// head at the defaults, roughly.
constexpr double first_pass_end = 0.1;
constexpr double pilot_pass_end = 0.35;

}  // namespace

voldenoise_params first_pass_params(const voldenoise_grouped_params &params) {
  return {5, 1, params.sigma, params.rician};
}

voldenoise_grouped_params pilot_pass_params(const voldenoise_grouped_params &params) {
  voldenoise_grouped_params p = params;
  // Step 3 with block size 4 becomes 4, while step 4 stays 4.
  p.step = std::min(params.step + 1, params.block_size);
  // Integer arithmetic: a group of 16 becomes 12, and a group of 1 would give 0 without the lower
  // bound.
  p.group_size = std::max(1, params.group_size * 3 / 4);
  return p;
}

void grouped_with_first_pass(const volume_view &volume, const voldenoise_grouped_params &params,
                             double *out, const control *c) {
  const std::size_t n = static_cast<std::size_t>(volume.nx) * volume.ny * volume.nz;
  // Declared outside the inner scope because the last pass reads it, whereas the first estimate is
  // released before that pass begins.
  work_array refined(n);
  {
    work_array first(n);
    {
      const call_phase phase(c, 0.0, first_pass_end);
      voldenoise(volume, first_pass_params(params), first.data(), phase.get());
    }
    const call_phase phase(c, first_pass_end, pilot_pass_end);
    voldenoise_grouped(volume, first.data(), pilot_pass_params(params), refined.data(), phase.get());
  }
  const call_phase phase(c, pilot_pass_end, 1.0);
  voldenoise_grouped(volume, refined.data(), params, out, phase.get());
}

}  // namespace voxbox::detail
