// What every gateway shares: describing the host's arrays for the library's
// checks, creating results, and ending a refused call through the host's
// error call with the routine's identifier and message.
#ifndef VOXBOX_MEX_GATEWAY_H
#define VOXBOX_MEX_GATEWAY_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex/host_api.h"
#include "voxbox/checks.h"

namespace gateway {

// Ends the call through the host's error call; never returns. The message is
// passed as data, never as a format.
[[noreturn]] void fail(const char *identifier, const char *message);

// A refused call's identifier and message, held on the stack so that the
// host's error call can be made after every exception and owner of memory is
// gone (a host may leave through a long jump, running no destructor).
struct failure {
  char identifier[128];
  char message[512];
};
void hold(failure &f, const std::string &identifier, const char *message);
// The routine's out-of-memory failure.
void hold_out_of_memory(failure &f, const char *routine);

// Runs a gateway body. A call the checks refuse ends with its identifier and
// message; memory that cannot be had ends with outOfMemory. No exception
// reaches the host.
template <class Body>
void run(const char *routine, Body &&body) {
  failure f;
  try {
    body();
    return;
  } catch (const voxbox::error &e) {
    hold(f, e.identifier(), e.what());
  } catch (const std::bad_alloc &) {
    hold_out_of_memory(f, routine);
  } catch (const std::length_error &) {
    hold_out_of_memory(f, routine);
  }
  fail(f.identifier, f.message);
}

// The host's arrays as the checks see them.
std::vector<voxbox::arg> describe(int count, const mxArray **arrays);

// A real double result of the given extents (2 or 3 of them), of rows x
// cols, or of the extents of a; std::bad_alloc when the memory cannot be had.
mxArray *create_result(std::size_t dims, const std::size_t *extents);
mxArray *create_result(std::size_t rows, std::size_t cols);
mxArray *create_result_like(const mxArray *a);

}  // namespace gateway

#endif
