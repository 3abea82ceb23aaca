/*
 * Turns a host's description of its arguments into answers a routine's check can act on, reading
 * at most one element of the data. A scalar parameter can pass through read_scalar and then
 * truncate_to_size; a size goes through element_count or checked_mul, whose verdict
 * check_output_count takes as fits. The two check functions throw through fail, while the others
 * only return. No state is kept between calls.
 */
#include "lib/protocol/arg_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/portability.h"

namespace voxbox::detail::rules {

void check_counts(const char *routine, int input_count, int min_inputs, int max_inputs,
                  int output_count, int max_outputs) {
  // Inputs are judged first, so a call wrong in both counts reports its inputs.
  if (input_count < min_inputs || input_count > max_inputs) fail(routine, "invalidNumberOfInputs");
  if (output_count > max_outputs) fail(routine, "tooManyOutputs");
}

bool is_real_double(const arg &a) { return a.cls == value_class::double_ && !a.complex && !a.sparse; }

std::size_t dimension_count(const arg &a) { return a.extents.size(); }

// A 2 x 3 array thus has extent 1 at d = 2, matching the trailing extents that hosts drop.
std::size_t extent(const arg &a, std::size_t d) { return d < a.extents.size() ? a.extents[d] : 1; }

bool checked_mul(std::size_t a, std::size_t b, std::size_t *out) {
  return !mul_overflow(a, b, out);
}

bool element_count(const arg &a, std::size_t *count) {
  std::size_t total = 1;
  // The product grows in a local, so *count keeps its old value on overflow.
  for (std::size_t e : a.extents)
    if (!checked_mul(total, e, &total)) return false;
  *count = total;
  return true;
}

std::size_t elements_of(const arg &a) {
  std::size_t n = 0;
  // The result can be ignored because n stays 0 when the product overflows.
  element_count(a, &n);
  return n;
}

namespace {

// 64-bit integers beyond 2^53 may round here: 2^53 + 1 reads as 2^53.
template <class T>
double first_as_double(const void *data) {
  return static_cast<double>(*static_cast<const T *>(data));
}

}  // namespace

bool read_scalar(const arg &a, double *value) {
  if (a.complex || a.sparse || a.data == nullptr) return false;
  std::size_t n = 0;
  if (!element_count(a, &n) || n != 1) return false;
  switch (a.cls) {
    case value_class::double_: *value = first_as_double<double>(a.data); return true;
    case value_class::single: *value = first_as_double<float>(a.data); return true;
    case value_class::int8: *value = first_as_double<std::int8_t>(a.data); return true;
    case value_class::uint8: *value = first_as_double<std::uint8_t>(a.data); return true;
    case value_class::int16: *value = first_as_double<std::int16_t>(a.data); return true;
    case value_class::uint16: *value = first_as_double<std::uint16_t>(a.data); return true;
    case value_class::int32: *value = first_as_double<std::int32_t>(a.data); return true;
    case value_class::uint32: *value = first_as_double<std::uint32_t>(a.data); return true;
    case value_class::int64: *value = first_as_double<std::int64_t>(a.data); return true;
    case value_class::uint64: *value = first_as_double<std::uint64_t>(a.data); return true;
    // A logical element is one byte holding 0 or 1.
    case value_class::logical: *value = *static_cast<const unsigned char *>(a.data) != 0; return true;
    default: return false;
  }
}

bool truncate_to_size(double v, std::size_t limit, std::size_t *out) {
  // 2^64 is the first double beyond every std::size_t; staying below it keeps
  // the conversion defined.
  const double top = std::ldexp(1.0, std::numeric_limits<std::size_t>::digits);
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  // Truncation comes first, so -0.5 becomes -0.0 and passes as 0, while -1 is refused.
  if (t < 0 || t >= top) return false;
  const std::size_t s = static_cast<std::size_t>(t);
  // Compared as integers, since a large limit could round as a double.
  if (s > limit) return false;
  *out = s;
  return true;
}

void check_output_count(const char *routine, bool fits, std::size_t count) {
  // Dividing the maximum keeps the test itself from overflowing.
  if (!fits || count > std::numeric_limits<std::size_t>::max() / sizeof(double))
    fail(routine, "outOfMemory");
}

}  // namespace voxbox::detail::rules
