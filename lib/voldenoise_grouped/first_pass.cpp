#include "voldenoise_grouped/first_pass.h"

#include <cstddef>

#include "core/call_phase.h"
#include "denoise_common/work_array.h"

namespace voxbox::detail {

namespace {

// Of the two parts' time on a head at the defaults, roughly.
constexpr double first_pass_share = 0.5;

}  // namespace

voldenoise_params first_pass_params(const voldenoise_grouped_params &params) {
  return {5, 1, params.sigma, params.rician};
}

void grouped_with_first_pass(const volume_view &volume, const voldenoise_grouped_params &params,
                             double *out, const control *c) {
  work_array pilot(static_cast<std::size_t>(volume.nx) * volume.ny * volume.nz);
  {
    const call_phase phase(c, 0.0, first_pass_share);
    voldenoise(volume, first_pass_params(params), pilot.data(), phase.get());
  }
  const call_phase phase(c, first_pass_share, 1.0);
  voldenoise_grouped(volume, pilot.data(), params, out, phase.get());
}

}  // namespace voxbox::detail
