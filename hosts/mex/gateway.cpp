#include "hosts/mex/gateway.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/core/portability.h"

#if defined(VOXBOX_OCTAVE_HOST)
#include <octave/quit.h>
#endif

namespace gateway {

void fail(const char *identifier, const char *message) {
  mexErrMsgIdAndTxt(identifier, "%s", message);
  std::abort();  // the host's error call never returns
}

void hold(failure &f, const std::string &identifier, const char *message) {
  std::snprintf(f.identifier, sizeof f.identifier, "%s", identifier.c_str());
  std::snprintf(f.message, sizeof f.message, "%s", message);
}

namespace {

#if !defined(VOXBOX_REAL_HOST)
bool host_interrupted(void *) { return embedded_interrupt_pending() != 0; }
#elif defined(VOXBOX_OCTAVE_HOST)
// Octave's interrupt watcher sets the state as Ctrl-C arrives; workers read
// it too, as the plain int it is.
bool host_interrupted(void *) {
  return __atomic_load_n(&octave_interrupt_state, __ATOMIC_RELAXED) > 0;
}
#endif

}  // namespace

const voxbox::control *host_control() {
#if !defined(VOXBOX_REAL_HOST) || defined(VOXBOX_OCTAVE_HOST)
  static const voxbox::control control{nullptr, host_interrupted, nullptr, nullptr};
  return &control;
#else
  return nullptr;
#endif
}

namespace {

voxbox::value_class class_of(const mxArray *a) {
  using voxbox::value_class;
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return value_class::double_;
    case mxSINGLE_CLASS: return value_class::single;
    case mxINT8_CLASS: return value_class::int8;
    case mxUINT8_CLASS: return value_class::uint8;
    case mxINT16_CLASS: return value_class::int16;
    case mxUINT16_CLASS: return value_class::uint16;
    case mxINT32_CLASS: return value_class::int32;
    case mxUINT32_CLASS: return value_class::uint32;
    case mxINT64_CLASS: return value_class::int64;
    case mxUINT64_CLASS: return value_class::uint64;
    case mxLOGICAL_CLASS: return value_class::logical;
    case mxCHAR_CLASS: return value_class::char_;
    default: return value_class::other;
  }
}

}  // namespace

std::vector<voxbox::arg> describe(int count, const mxArray **arrays) {
  std::vector<voxbox::arg> args(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (std::size_t k = 0; k < args.size(); ++k) {
    const mxArray *a = arrays[k];
    voxbox::arg &d = args[k];
    d.cls = class_of(a);
    d.complex = mxIsComplex(a);
    d.sparse = mxIsSparse(a);
    const std::size_t dims = static_cast<std::size_t>(mxGetNumberOfDimensions(a));
    const mwSize *extents = mxGetDimensions(a);
    d.extents.assign(dims, 0);
    for (std::size_t e = 0; e < dims; ++e) d.extents[e] = static_cast<std::size_t>(extents[e]);
    // Cells and structs hold host arrays, not elements: no check reads them.
    const bool has_elements = d.cls != voxbox::value_class::other && !mxIsEmpty(a);
    d.data = has_elements ? mxGetData(a) : nullptr;
  }
  return args;
}

namespace {

// GNU Octave copies a module's result into an array of its own as the call
// returns, so both live at once there.
#if defined(VOXBOX_OCTAVE_HOST)
constexpr std::size_t result_copies = 2;
#else
constexpr std::size_t result_copies = 1;
#endif

// A host that cannot create a result, or take it over, ends the call with
// its own error, which carries no identifier. Asking the system for that
// memory first, and giving it back at once, turns that case into the
// routine's outOfMemory.
void reserve(std::size_t count) {
  std::size_t bytes = 0;
  if (voxbox::detail::mul_overflow(count, sizeof(double) * result_copies, &bytes)) throw std::bad_alloc();
  void *trial = std::malloc(bytes > 0 ? bytes : 1);
  if (!trial) throw std::bad_alloc();
  std::free(trial);
}

}  // namespace

result create_result(std::size_t dims, const std::size_t *extents) {
  mwSize e[3] = {1, 1, 1};
  std::size_t count = 1;
  for (std::size_t d = 0; d < dims && d < 3; ++d) {
    e[d] = static_cast<mwSize>(extents[d]);
    if (voxbox::detail::mul_overflow(count, extents[d], &count)) throw std::bad_alloc();
  }
  reserve(count);
  return result(mxCreateNumericArray(static_cast<mwSize>(dims), e, mxDOUBLE_CLASS, mxREAL));
}

result create_result(std::size_t rows, std::size_t cols) {
  std::size_t count = 0;
  if (voxbox::detail::mul_overflow(rows, cols, &count)) throw std::bad_alloc();
  reserve(count);
  return result(mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL));
}

result create_result_like(const mxArray *a) {
  reserve(mxGetNumberOfElements(a));
  return result(
      mxCreateNumericArray(mxGetNumberOfDimensions(a), mxGetDimensions(a), mxDOUBLE_CLASS, mxREAL));
}

double *host::keep(gateway::result r) {
  double *data = mxGetPr(r.get());
  results_.push_back(std::move(r));
  return data;
}

double *host::result(const std::vector<std::size_t> &extents) {
  return keep(create_result(extents.size(), extents.data()));
}

double *host::result_like_input(int axes) {
  if (axes == 2) {
    const mwSize *e = mxGetDimensions(inputs_[0]);
    return keep(create_result(static_cast<std::size_t>(e[0]), static_cast<std::size_t>(e[1])));
  }
  return keep(create_result_like(inputs_[0]));
}

void host::finish() {
  for (std::size_t k = 0; k < results_.size(); ++k) outputs_[k] = results_[k].release();
}

}  // namespace gateway
