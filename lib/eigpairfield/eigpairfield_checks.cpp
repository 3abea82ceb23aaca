// The checks of eigpairfield: fourteen inputs, twelve real double arrays of
// at least one page each (the start vectors may be empty instead), then the
// iteration cap and the tolerance.
#include <cmath>
#include <limits>

#include "lib/eigpairfield/eigpairfield_protocol.h"
#include "lib/protocol/arg_rules.h"

namespace voxbox {

namespace {

using namespace detail::rules;

constexpr int input_total = 14;
constexpr int output_max = 4;
constexpr int first_start_slot = 9;
constexpr int cap_slot = 12;
constexpr int tolerance_slot = 13;

// Truncates a finite, non-negative cap toward zero; caps at and beyond 2^64
// saturate, which no computation can tell from 2^64 - 1.
std::uint64_t cap_steps(double cap) {
  const double t = std::trunc(cap);
  if (t >= std::ldexp(1.0, 64)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(t);
}

}  // namespace

eigpairfield_call check_eigpairfield(const arg *inputs, int input_count, int output_count) {
  const char *routine = "eigpairfield";
  check_counts(routine, input_count, input_total, input_total, output_count, output_max);
  for (int slot = 0; slot < cap_slot; ++slot)
    if (!is_real_double(inputs[slot])) fail(routine, "invalidInput", slot + 1);

  // Only the first page of every input is read.
  const std::uint64_t rows = extent(inputs[0], 0);
  const std::uint64_t cols = extent(inputs[0], 1);
  // Input 1 may hold no page at all (a zero extent further on) with rows *
  // cols beyond any count; then no input can hold a page.
  std::size_t page = 0;
  if (!checked_mul(rows, cols, &page)) page = std::numeric_limits<std::size_t>::max();
  const double *data[cap_slot];
  for (int slot = 0; slot < cap_slot; ++slot) {
    const std::size_t n = elements_of(inputs[slot]);
    // An empty start array asks for the warm start, whatever its data pointer.
    if (slot >= first_start_slot && n == 0) {
      data[slot] = nullptr;
      continue;
    }
    if (n < page) fail(routine, "tooFewElements", slot + 1);
    data[slot] = static_cast<const double *>(inputs[slot].data);
  }

  double cap = 0, tolerance = 0;
  if (!read_scalar(inputs[cap_slot], &cap)) fail(routine, "capNotScalar");
  if (!std::isfinite(cap) || cap < 0) fail(routine, "invalidCap");
  if (!read_scalar(inputs[tolerance_slot], &tolerance)) fail(routine, "toleranceNotScalar");

  eigpairfield_call c{};
  c.field = eigpair_field{nullptr, nullptr, nullptr, nullptr,
                          {data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7], data[8]},
                          data[9], data[10], data[11], rows, cols};
  c.cap = cap_steps(cap);
  c.tolerance = tolerance;
  return c;
}

}  // namespace voxbox
