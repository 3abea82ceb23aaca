// eigpairfield(a11, a12, a13, a21, a22, a23, a31, a32, a33, sx, sy, sz, cap, tol)
// -> [vx, vy, vz, value]: checks what the kernels take on trust, creates the
// results the caller asked for and runs the field kernel on them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "mex/gateway.h"
#include "voxbox/eigpair.h"

namespace {

constexpr int input_count_required = 14;
constexpr int output_count_max = 4;
constexpr int first_start_slot = 9;
constexpr int cap_slot = 12;
constexpr int tolerance_slot = 13;

[[noreturn]] void fail_for_input(const char *identifier, const char *format, int slot) {
  char message[128];
  std::snprintf(message, sizeof message, format, slot + 1);
  gateway::fail(identifier, message);
}

std::size_t elements_of(const mxArray *a) {
  std::size_t n = 0;
  // A host array's elements are in memory, so their count always fits.
  gateway::element_count(a, &n);
  return n;
}

// A real numeric scalar, or false.
bool read_real_scalar(const mxArray *a, double *value) {
  return !mxIsComplex(a) && elements_of(a) == 1 && gateway::read_scalar(a, value);
}

// Truncates a finite, non-negative cap toward zero; caps at and beyond 2^64
// saturate, which no computation can tell from 2^64 - 1.
std::uint64_t cap_steps(double cap) {
  const double t = std::trunc(cap);
  if (t >= std::ldexp(1.0, 64)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(t);
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("eigpairfield", [&] {
    if (input_count != input_count_required)
      gateway::fail("eigpairfield:inputCount", "Fourteen inputs are required.");
    if (output_count > output_count_max)
      gateway::fail("eigpairfield:outputCount", "At most four outputs are returned.");

    for (int slot = 0; slot < cap_slot; ++slot)
      if (!gateway::is_real_double(inputs[slot]))
        fail_for_input("eigpairfield:notRealDouble", "Input %d must be a real double array.", slot);

    // Only the first page of every input is read.
    const std::uint64_t M = gateway::extent(inputs[0], 0);
    const std::uint64_t N = gateway::extent(inputs[0], 1);
    // Input 1 may hold no page at all (a zero extent further on) with M * N
    // beyond any count; then no input can hold a page.
    std::size_t page = 0;
    if (!gateway::checked_mul(M, N, &page)) page = std::numeric_limits<std::size_t>::max();
    const double *data[cap_slot];
    for (int slot = 0; slot < cap_slot; ++slot) {
      const std::size_t n = elements_of(inputs[slot]);
      // An empty start array asks for the warm start, whatever its data pointer.
      if (slot >= first_start_slot && n == 0) {
        data[slot] = nullptr;
        continue;
      }
      if (n < page)
        fail_for_input("eigpairfield:tooFewElements",
                       "Input %d has fewer elements than the rows times columns of input 1.", slot);
      data[slot] = static_cast<const double *>(mxGetData(inputs[slot]));
    }

    double cap = 0, tolerance = 0;
    if (!read_real_scalar(inputs[cap_slot], &cap))
      gateway::fail("eigpairfield:capNotScalar", "The iteration cap must be a real numeric scalar.");
    if (!std::isfinite(cap) || cap < 0)
      gateway::fail("eigpairfield:invalidCap", "The iteration cap must be finite and not negative.");
    if (!read_real_scalar(inputs[tolerance_slot], &tolerance))
      gateway::fail("eigpairfield:toleranceNotScalar", "The tolerance must be a real numeric scalar.");

    // Results only for the slots the host provides (slot 0 always exists);
    // the kernel skips the others.
    double *results[output_count_max] = {nullptr, nullptr, nullptr, nullptr};
    const int provided = output_count < 1 ? 1 : output_count;
    for (int k = 0; k < provided; ++k) {
      outputs[k] = mxCreateDoubleMatrix(static_cast<mwSize>(M), static_cast<mwSize>(N), mxREAL);
      results[k] = mxGetPr(outputs[k]);
    }

    const voxbox::eigpair_field field{results[0], results[1], results[2], results[3],
                              {data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7], data[8]},
                              data[9], data[10], data[11], M, N};
    voxbox::eigpairfield(field, cap_steps(cap), tolerance);
  });
}
