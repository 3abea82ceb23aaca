// eigpairfield's side of the host protocol (lib/protocol/checks.h): what the
// call needs once its arguments passed, its check, its messages in the order
// of its checks (those of the per-input reasons hold "%d" for the input's
// number), and its glue, the one body every host runs.
#ifndef VOXBOX_EIGPAIRFIELD_EIGPAIRFIELD_PROTOCOL_H
#define VOXBOX_EIGPAIRFIELD_EIGPAIRFIELD_PROTOCOL_H

#include <cstdint>

#include "lib/protocol/checks.h"
#include "voxbox/eigpair.h"

namespace voxbox {

struct eigpairfield_call {
  eigpair_field field;  // results null: the host fills in those it provides
  std::uint64_t cap;
  double tolerance;
};

eigpairfield_call check_eigpairfield(const arg *inputs, int input_count, int output_count);

inline constexpr message_entry eigpairfield_messages[] = {
    {"invalidNumberOfInputs", "Fourteen inputs are required."},
    {"tooManyOutputs", "At most four outputs are returned."},
    {"invalidInput", "Input %d must be a real double array."},
    {"tooFewElements", "Input %d has fewer elements than the rows times columns of input 1."},
    {"capNotScalar", "The iteration cap must be a real numeric scalar."},
    {"invalidCap", "The iteration cap must be finite and not negative."},
    {"toleranceNotScalar", "The tolerance must be a real numeric scalar."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

template <class Host>
void eigpairfield(Host &host) {
  eigpairfield_call c = check_eigpairfield(host.args(), host.input_count(), host.output_count());
  // Results only for the slots the host provides (slot 0 always exists), in
  // the shape of the field's first two axes; the library skips the others.
  double **fields[4] = {&c.field.vx, &c.field.vy, &c.field.vz, &c.field.value};
  const int provided = host.output_count() < 1 ? 1 : host.output_count();
  for (int k = 0; k < provided && k < 4; ++k) *fields[k] = host.result_like_input(2);
  host.compute(double(c.field.rows) * double(c.field.cols) * (double(c.cap) + 1),
               [&](const control *ctl) { voxbox::eigpairfield(c.field, c.cap, c.tolerance, ctl); });
}

}  // namespace glue

}  // namespace voxbox

#endif
