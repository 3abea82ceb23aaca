// The host protocol's shared part: how a host describes each argument it
// received (class, complexity, sparsity, extents, data), the error a refused
// call ends with, and the message table. Each routine's own part (its check,
// its messages, its glue) is its folder's <routine>_protocol.h; the routines
// are listed in lib/protocol/routines.h, and hosts/README.md says what a host
// supplies.
#ifndef VOXBOX_PROTOCOL_CHECKS_H
#define VOXBOX_PROTOCOL_CHECKS_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "voxbox/control.h"

namespace voxbox {

// The element class of an argument: the classes of GNU Octave's arrays, which
// every host maps its own types onto (other: anything without elements).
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

// How the denoisers' volume is served: in one call (fewer than 2^31 voxels),
// or region by region (voldenoise_region and voldenoise_local_region), where
// the voxel count has no limit of its own; every extent stays below
// 2^31 - 1024 and a block holds fewer than 2^31 voxels either way.
enum class volume_reach { one_call, regions };

// The reasons every routine shares, last in each routine's table.
inline constexpr message_entry out_of_memory = {"outOfMemory", "Out of memory."};
// The call was stopped by its caller (in GNU Octave, Ctrl-C).
inline constexpr message_entry interrupted_entry = {"interrupted", "Interrupted."};

// Runs body and returns what it returns, ending a call the same way in every
// host: memory that cannot be had as routine:outOfMemory, a call its control
// stopped (voxbox::interrupted) as routine:interrupted.
template <class Body>
auto refusing(const char *routine, Body &&body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    fail(routine, "outOfMemory");
  } catch (const std::length_error &) {
    fail(routine, "outOfMemory");
  } catch (const interrupted &) {
    fail(routine, "interrupted");
  }
}

}  // namespace voxbox

#endif
