// The MEX host: describing the host's arrays for the library's checks,
// creating results, and ending a refused call through the host's error call
// with the routine's identifier and message. Every routine's module is
// mex_module.cpp over these.
#ifndef VOXBOX_MEX_GATEWAY_H
#define VOXBOX_MEX_GATEWAY_H

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/mex/host_api.h"
#include "lib/protocol/checks.h"
#include "voxbox/control.h"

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

// The control a call gets from this host: it asks whether the user
// interrupted the call (Ctrl-C in GNU Octave; embedded_host::set_interrupt
// in the embedded host). MATLAB documents no way for a module to ask, so
// there calls run to their end.
const voxbox::control *host_control();

// Runs a gateway body. A call the checks refuse, memory that cannot be had
// and a call the host interrupted end with the routine's identifier and
// message (voxbox::refusing); no exception reaches the host.
template <class Body>
void run(const char *routine, Body &&body) {
  failure f;
  try {
    voxbox::refusing(routine, body);
    return;
  } catch (const voxbox::error &e) {
    hold(f, e.identifier(), e.what());
  }
  fail(f.identifier, f.message);
}

// The host's arrays as the checks see them.
std::vector<voxbox::arg> describe(int count, const mxArray **arrays);

// A result the gateway holds until the call completes, when it hands it to
// the host's output slot (release()); a call that fails or is interrupted
// destroys it, so it leaves no half-computed array behind.
struct array_destroyer {
  void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using result = std::unique_ptr<mxArray, array_destroyer>;

// A real double result of the given extents (2 or 3 of them), of rows x
// cols, or of the extents of a; std::bad_alloc when the memory cannot be had.
result create_result(std::size_t dims, const std::size_t *extents);
result create_result(std::size_t rows, std::size_t cols);
result create_result_like(const mxArray *a);

// This host's side of a routine's glue (lib/protocol/routines.h,
// hosts/README.md): the call's arrays described for the checks, results
// created as the glue asks and handed to the output slots once the call
// completes (finish), the host's control for the computation.
class host {
 public:
  host(int output_count, mxArray **outputs, int input_count, const mxArray **inputs)
      : outputs_(outputs), inputs_(inputs), output_count_(output_count), input_count_(input_count),
        args_(describe(input_count, inputs)) {}
  const voxbox::arg *args() const { return args_.data(); }
  int input_count() const { return input_count_; }
  int output_count() const { return output_count_; }
  bool noise_map() const { return false; }  // no MEX call asks for one
  // A result of the given extents (2 or 3).
  double *result(const std::vector<std::size_t> &extents);
  // A result of the first input's extents, or of its first two (axes 2).
  double *result_like_input(int axes = 0);
  template <class Compute>
  void compute(double, Compute &&run) {
    run(host_control());
  }
  void finish();

 private:
  double *keep(gateway::result r);
  mxArray **outputs_;
  const mxArray **inputs_;
  int output_count_, input_count_;
  std::vector<voxbox::arg> args_;
  std::vector<gateway::result> results_;
};

}  // namespace gateway

#endif
