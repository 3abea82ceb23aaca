// voldenoise's side of the host protocol (lib/protocol/checks.h): what the
// call needs once its arguments passed, its check, its messages in the order
// of its checks, and its glue, the one body every host runs.
#ifndef VOXBOX_VOLDENOISE_VOLDENOISE_PROTOCOL_H
#define VOXBOX_VOLDENOISE_VOLDENOISE_PROTOCOL_H

#include "lib/denoise_common/denoise_protocol.h"

namespace voxbox {

struct voldenoise_call {
  volume_view volume;  // data null and extents 0 when the volume is empty
  voldenoise_params params;
};

voldenoise_call check_voldenoise(const arg *inputs, int input_count, int output_count,
                                 volume_reach reach = volume_reach::one_call);

inline constexpr message_entry voldenoise_messages[] = {
    VOXBOX_DENOISE_MESSAGES("Exactly five inputs are required."),
    {"invalidNoiseLevel", "The noise level must be a finite number above 0."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

template <class Host>
void voldenoise(Host &host) {
  const voldenoise_call c = check_voldenoise(host.args(), host.input_count(), host.output_count());
  double *out = host.result_like_input();
  if (c.volume.data)
    host.compute(denoise_work(c.volume, c.params.search_radius, c.params.block_radius),
                 [&](const control *ctl) { voxbox::voldenoise(c.volume, c.params, out, ctl); });
}

}  // namespace glue

}  // namespace voxbox

#endif
