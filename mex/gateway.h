// Helpers shared by every gateway: failing with an identifier and a message,
// classifying arguments, reading scalars and sizes without undefined
// conversions, and turning allocation failures into a clean host error.
#ifndef VOXBOX_MEX_GATEWAY_H
#define VOXBOX_MEX_GATEWAY_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "host_api.h"

namespace gateway {

// Ends the call through the host's error call; never returns. The message is
// passed as data, never as a format.
[[noreturn]] void fail(const char *identifier, const char *message);

// The same with the identifier "<routine>:<reason>".
[[noreturn]] void fail(const char *routine, const char *reason, const char *message);

// Ends the call with "<routine>:outOfMemory" and "Out of memory.".
[[noreturn]] void fail_out_of_memory(const char *routine);

// Runs a gateway body; memory the gateway itself cannot obtain ends the call
// with a host error instead of letting an exception reach the host.
template <class Body>
void run(const char *routine, Body &&body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    fail_out_of_memory(routine);
  } catch (const std::length_error &) {
    fail_out_of_memory(routine);
  }
}

// Dense (not sparse), real, double.
bool is_real_double(const mxArray *a);

// Number of extents and the extent d (1 for d beyond the last extent).
std::size_t dimension_count(const mxArray *a);
std::size_t extent(const mxArray *a, std::size_t d);

// Total element count; false when the product does not fit in std::size_t.
bool element_count(const mxArray *a, std::size_t *count);

// Overflow-checked products in std::size_t.
bool checked_mul(std::size_t a, std::size_t b, std::size_t *out);

// Reads the first element of a dense, non-empty numeric or logical array as a
// double (the real part of a complex one). False for anything else.
bool read_scalar(const mxArray *a, double *value);

// Truncates v toward zero into an integer in [lo, hi]. False for NaN, for an
// infinity and for a truncated value outside the range.
bool truncate_in_range(double v, double lo, double hi, double *out);

// Truncates v toward zero into a std::size_t; false for NaN, infinities,
// values below 0 after truncation and values beyond limit.
bool truncate_to_size(double v, std::size_t limit, std::size_t *out);

}  // namespace gateway

#endif
