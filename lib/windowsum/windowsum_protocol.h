// windowsum's side of the host protocol (lib/protocol/checks.h): what the
// call needs once its arguments passed, its check, its messages in the order
// of its checks, and its glue, the one body every host runs.
#ifndef VOXBOX_WINDOWSUM_WINDOWSUM_PROTOCOL_H
#define VOXBOX_WINDOWSUM_WINDOWSUM_PROTOCOL_H

#include <cstddef>

#include "lib/protocol/checks.h"
#include "voxbox/windowsum.h"

namespace voxbox {

struct windowsum_call {
  const double *image;  // null when the image has no element
  std::size_t m, n, rv, rh;
};

windowsum_call check_windowsum(const arg *inputs, int input_count, int output_count);

inline constexpr message_entry windowsum_messages[] = {
    {"invalidNumberOfInputs", "Three inputs are required: the image and the two radii."},
    {"tooManyOutputs", "Only one output is returned."},
    {"invalidImage", "Double class image is only supported."},
    {"tooManyDimensions", "Gray scale is only supported."},
    {"sparseImage", "Sparse image is not supported."},
    {"radiusNotScalar", "Radius must be a real numeric scalar."},
    {"invalidRadius", "Radius must be finite, greater than -1 and within the size range."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

template <class Host>
void windowsum(Host &host) {
  const windowsum_call c = check_windowsum(host.args(), host.input_count(), host.output_count());
  double *out = host.result_like_input();
  if (c.image)
    host.compute(double(c.m) * double(c.n),
                 [&](const control *ctl) { voxbox::windowsum(c.image, c.m, c.n, c.rv, c.rh, out, ctl); });
}

}  // namespace glue

}  // namespace voxbox

#endif
