// voldenoise_grouped's side of the host protocol (lib/protocol/checks.h):
// what the call needs once its arguments passed, its check, its messages in
// the order of its checks, and its glue, the one body every host runs.
#ifndef VOXBOX_VOLDENOISE_GROUPED_VOLDENOISE_GROUPED_PROTOCOL_H
#define VOXBOX_VOLDENOISE_GROUPED_VOLDENOISE_GROUPED_PROTOCOL_H

#include "lib/denoise_common/denoise_protocol.h"
#include "lib/voldenoise_grouped/first_pass.h"
#include "voxbox/grouped.h"

namespace voxbox {

struct voldenoise_grouped_call {
  volume_view volume;     // data null and extents 0 when the volume is empty
  const double *pilot;    // null: the default first pass
  voldenoise_grouped_params params;
};

// Inputs: volume, sigma, rician, then optionally pilot, block_size, step,
// search_radius and group_size, each empty for its default.
voldenoise_grouped_call check_voldenoise_grouped(const arg *inputs, int input_count, int output_count,
                                                 volume_reach reach = volume_reach::one_call);

// The largest block size and group size a call may ask for: they bound each
// thread's group stacks (3 K b^3 doubles, 48 MiB at the largest).
inline constexpr int grouped_most_block = 32;
inline constexpr int grouped_most_group = 64;

inline constexpr message_entry voldenoise_grouped_messages[] = {
    VOXBOX_DENOISE_VOLUME_MESSAGES("Three to eight inputs are required."),
    {"invalidNoiseLevel", "The noise level must be a number from 1e-100 to 1e100."},
    VOXBOX_RICIAN_SWITCH_MESSAGE,
    {"invalidPilot", "The pilot must be empty or a real, dense double array of the volume's size."},
    {"pilotNotFinite", "The pilot must be finite wherever the volume is."},
    {"invalidBlockSize", "The block size must be a finite number from 1 to 32."},
    {"invalidStep", "The step must be a finite number from 1 to the block size."},
    VOXBOX_SEARCH_RADIUS_MESSAGE,
    {"invalidGroupSize", "The group size must be a finite number from 1 to 64."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

// Elementary steps, roughly: a search of (2r+1)^3 block comparisons of b^3
// voxels for every (step^3)-th voxel, and the first pass when it is ours.
inline double grouped_work(const voldenoise_grouped_call &c) {
  const voldenoise_grouped_params &p = c.params;
  const double window = 2.0 * p.search_radius + 1, block = double(p.block_size) * p.block_size * p.block_size;
  const double per_voxel = window * window * window * block / (double(p.step) * p.step * p.step);
  const double voxels = double(c.volume.nx) * double(c.volume.ny) * double(c.volume.nz);
  if (c.pilot) return voxels * per_voxel;
  const voldenoise_params first = detail::first_pass_params(p);
  return voxels * per_voxel + denoise_work(c.volume, first.search_radius, first.block_radius);
}

template <class Host>
void voldenoise_grouped(Host &host) {
  const voldenoise_grouped_call c =
      check_voldenoise_grouped(host.args(), host.input_count(), host.output_count());
  double *out = host.result_like_input();
  if (c.volume.data)
    host.compute(grouped_work(c), [&](const control *ctl) {
      voxbox::voldenoise_grouped(c.volume, c.pilot, c.params, out, ctl);
    });
}

}  // namespace glue

}  // namespace voxbox

#endif
