// The argument rules of the seven routines, for every host. A host describes
// each argument it received (class, complexity, sparsity, extents, data) and
// calls the routine's check, which either returns what the library call
// needs or throws voxbox::error with the routine's identifier and message.
// The order of the checks, the identifiers and the messages live here only.
#ifndef VOXBOX_PROTOCOL_CHECKS_H
#define VOXBOX_PROTOCOL_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "voxbox/denoise.h"
#include "voxbox/eigpair.h"
#include "voxbox/patch.h"

namespace voxbox {

// The element class of an argument, as the MEX hosts name them.
enum class value_class {
  double_, single, int8, uint8, int16, uint16, int32, uint32, int64, uint64, logical, char_, other
};

// One argument as its host holds it: column-major elements of the class, the
// real part only for a complex array. A host gives at least two extents
// (a scalar is 1 x 1) and drops trailing extents of 1 beyond the second.
struct arg {
  value_class cls = value_class::other;
  bool complex = false;
  bool sparse = false;
  std::vector<std::size_t> extents{0, 0};
  const void *data = nullptr;  // may be null when there is no element
};

// A refused call: identifier "<routine>:<reason>", what() the message.
class error : public std::runtime_error {
 public:
  error(const char *routine, const char *reason, const std::string &message);
  const std::string &routine() const { return routine_; }
  const std::string &reason() const { return reason_; }
  std::string identifier() const { return routine_ + ":" + reason_; }

 private:
  std::string routine_, reason_;
};

// Every reason a routine can fail for and its message, in the order of its
// checks; the messages of eigpairfield's per-input reasons hold "%d" for the
// input's number. Null when the routine is unknown.
struct message_entry {
  const char *reason;
  const char *message;
};
const message_entry *message_table(const std::string &routine, std::size_t *count);

// Throws the routine's error for reason (with %d replaced by number). A
// reason the table lacks (or a null one) still throws voxbox::error, whose
// message says that no message was found.
[[noreturn]] void fail(const char *routine, const char *reason, int number = 0);

// What each routine's library call needs, once its arguments passed. The
// output counts are those a MEX host passes: 0 means one result, as 1 does.
struct patchgather_call {
  const double *x;
  block_grid grid;
  std::size_t rows, cols;  // of the patch matrix
};
struct patchscatter_call {
  const double *patches;
  block_grid grid;
  std::size_t dims;  // of the output, 2 or 3; its extents are grid.n
};
struct patchtally_call {
  block_grid grid;
  std::size_t dims;
};
struct windowsum_call {
  const double *image;  // null when the image has no element
  std::size_t m, n, rv, rh;
};
struct eigpairfield_call {
  eigpair_field field;  // results null: the host fills in those it provides
  std::uint64_t cap;
  double tolerance;
};
struct voldenoise_call {
  volume_view volume;  // data null and extents 0 when the volume is empty
  voldenoise_params params;
};
struct voldenoise_local_call {
  volume_view volume;
  voldenoise_local_params params;
};

patchgather_call check_patchgather(const arg *inputs, int input_count, int output_count);
patchscatter_call check_patchscatter(const arg *inputs, int input_count, int output_count);
patchtally_call check_patchtally(const arg *inputs, int input_count, int output_count);
windowsum_call check_windowsum(const arg *inputs, int input_count, int output_count);
eigpairfield_call check_eigpairfield(const arg *inputs, int input_count, int output_count);
// How the denoisers' volume is served: in one call (fewer than 2^31 voxels),
// or region by region (voldenoise_region and voldenoise_local_region), where
// the voxel count has no limit of its own; every extent stays below
// 2^31 - 1024 and a block holds fewer than 2^31 voxels either way.
enum class volume_reach { one_call, regions };

voldenoise_call check_voldenoise(const arg *inputs, int input_count, int output_count,
                                 volume_reach reach = volume_reach::one_call);
voldenoise_local_call check_voldenoise_local(const arg *inputs, int input_count, int output_count,
                                             volume_reach reach = volume_reach::one_call);
// A host that offers voldenoise_local's noise map (voldenoise_local_with_noise)
// refuses it, after the call's own checks, when the Rician switch is off: no
// map is estimated then.
void check_voldenoise_local_noise_map(const voldenoise_local_params &params);

}  // namespace voxbox

#endif
