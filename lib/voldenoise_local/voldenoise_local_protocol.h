// voldenoise_local's side of the host protocol (lib/protocol/checks.h): what
// the call needs once its arguments passed, its checks, its messages in the
// order of its checks, and its glue, the one body every host runs.
#ifndef VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_PROTOCOL_H
#define VOXBOX_VOLDENOISE_LOCAL_VOLDENOISE_LOCAL_PROTOCOL_H

#include "lib/denoise_common/denoise_protocol.h"

namespace voxbox {

struct voldenoise_local_call {
  volume_view volume;
  voldenoise_local_params params;
};

voldenoise_local_call check_voldenoise_local(const arg *inputs, int input_count, int output_count,
                                             volume_reach reach = volume_reach::one_call);
// A host that offers voldenoise_local's noise map (voldenoise_local_with_noise)
// refuses it, after the call's own checks, when the Rician switch is off: no
// map is estimated then.
void check_voldenoise_local_noise_map(const voldenoise_local_params &params);

inline constexpr message_entry voldenoise_local_messages[] = {
    VOXBOX_DENOISE_MESSAGES("Exactly four inputs are required."),
    // Refusal of the hosts that offer the noise map (the Python calls).
    {"noiseMapNeedsRician", "The noise map is estimated with the Rician switch on only."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

// With the host's noise map asked for, a second result of the volume's shape
// holds the noise deviations.
template <class Host>
void voldenoise_local(Host &host) {
  const voldenoise_local_call c = check_voldenoise_local(host.args(), host.input_count(), host.output_count());
  const bool noise_map = host.noise_map();
  if (noise_map) check_voldenoise_local_noise_map(c.params);
  double *out = host.result_like_input();
  double *noise = noise_map ? host.result_like_input() : nullptr;
  if (c.volume.data)
    host.compute(denoise_work(c.volume, c.params.search_radius, c.params.block_radius),
                 [&](const control *ctl) { voxbox::voldenoise_local_with_noise(c.volume, c.params, out, noise, ctl); });
}

}  // namespace glue

}  // namespace voxbox

#endif
