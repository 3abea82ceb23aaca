// The host array operations, as the embedded host implements them.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "array.h"
#include "embedded_host.h"

using embedded_host::check_host_thread;
using embedded_host::host_error;

namespace {

// A single zero extent makes the product 0, which is how mxIsEmpty and mxGetScalar recognise an
// empty array.
std::size_t count_of(const mxArray *a) {
  std::size_t n = 1;
  for (mwSize d : a->dims) n *= d;  // sizes were checked when the array was made
  return n;
}

// T must match the array's class, since the bytes are read as a T. 64-bit integers beyond 2^53 may
// round: a uint64 of 9007199254740993 comes back as 9007199254740992.
template <class T>
double first_as_double(const void *p) {
  return static_cast<double>(*static_cast<const T *>(p));
}

// Aborts instead of throwing, because a host_error or std::exception would come back from
// module::call as an ordinary failed result.
[[noreturn]] void module_fault(const char *what) {
  std::fprintf(stderr, "embedded host: module fault: %s\n", what);
  std::abort();
}

std::atomic<bool> g_interrupt{false};

}  // namespace

void embedded_host::set_interrupt(bool pending) { g_interrupt.store(pending); }

extern "C" {

// Relaxed order is enough because no other data is published through the flag.
int embedded_interrupt_pending(void) { return g_interrupt.load(std::memory_order_relaxed) ? 1 : 0; }

// Does not check the class: the caller must know the array is double before reading through the
// pointer, which is null for an array without data.
double *mxGetPr(const mxArray *a) { return static_cast<double *>(a->real); }
void *mxGetData(const mxArray *a) { return a->real; }
size_t mxGetM(const mxArray *a) { return a->dims[0]; }
// Folds the extents after the first into one column count: 2 x 3 x 4 gives 3 * 4 = 12, so mxGetM
// times mxGetN is still the element count.
size_t mxGetN(const mxArray *a) {
  std::size_t n = 1;
  for (std::size_t d = 1; d < a->dims.size(); ++d) n *= a->dims[d];
  return n;
}
size_t mxGetNumberOfElements(const mxArray *a) { return count_of(a); }
mwSize mxGetNumberOfDimensions(const mxArray *a) { return a->dims.size(); }
const mwSize *mxGetDimensions(const mxArray *a) { return a->dims.data(); }
mxClassID mxGetClassID(const mxArray *a) { return a->cls; }
int mxIsDouble(const mxArray *a) { return a->cls == mxDOUBLE_CLASS; }
int mxIsComplex(const mxArray *a) { return a->complex; }
int mxIsSparse(const mxArray *a) { return a->sparse; }
int mxIsLogical(const mxArray *a) { return a->cls == mxLOGICAL_CLASS; }
int mxIsEmpty(const mxArray *a) { return count_of(a) == 0; }
// A range test on the enum values, right only while the numeric classes lie together from double
// to uint64.
int mxIsNumeric(const mxArray *a) {
  return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}

double mxGetScalar(const mxArray *a) {
  if (!a->real) return 0.0;
  if (a->sparse) {
    // Element (0, 0) is stored only when column 0 holds row 0 first.
    if (a->jc[1] == 0 || a->ir[0] != 0) return 0.0;
  } else if (count_of(a) == 0) {
    // Reached by arrays from make_empty_with_data, whose pointer is not null although they have no
    // elements.
    return 0.0;
  }
  switch (a->cls) {
    case mxDOUBLE_CLASS: return first_as_double<double>(a->real);
    case mxSINGLE_CLASS: return first_as_double<float>(a->real);
    case mxINT8_CLASS: return first_as_double<std::int8_t>(a->real);
    case mxUINT8_CLASS: return first_as_double<std::uint8_t>(a->real);
    case mxINT16_CLASS: return first_as_double<std::int16_t>(a->real);
    case mxUINT16_CLASS: return first_as_double<std::uint16_t>(a->real);
    case mxINT32_CLASS: return first_as_double<std::int32_t>(a->real);
    case mxUINT32_CLASS: return first_as_double<std::uint32_t>(a->real);
    case mxINT64_CLASS: return first_as_double<std::int64_t>(a->real);
    case mxUINT64_CLASS: return first_as_double<std::uint64_t>(a->real);
    case mxLOGICAL_CLASS: return first_as_double<std::uint8_t>(a->real);
    case mxCHAR_CLASS: return first_as_double<std::uint16_t>(a->real);
    default: return 0.0;
  }
}

mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity c) {
  check_host_thread("mxCreateNumericArray");
  std::vector<mwSize> d(dims, dims + ndim);
  mxArray *a = embedded_host::new_array(cls, std::move(d), c == mxCOMPLEX);
  embedded_host::track_array(a);
  return a;
}

mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
  const mwSize dims[2] = {m, n};
  return mxCreateNumericArray(2, dims, cls, c);
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, c);
}

// During a call only arrays made in that call may be destroyed: inputs are not tracked by it, so
// destroying one aborts. Outside a call the array is simply freed.
void mxDestroyArray(mxArray *a) {
  check_host_thread("mxDestroyArray");
  if (!a) return;
  // Untracking comes before the free, so that end_call does not free the same array again.
  if (embedded_host::call_active() && !embedded_host::untrack_array(a))
    module_fault("mxDestroyArray on an array not made in this call");
  embedded_host::free_array(a);
}

void *mxCalloc(size_t count, size_t size) {
  check_host_thread("mxCalloc");
  void *p = embedded_host::host_calloc(count, size);
  embedded_host::track_block(p);
  return p;
}

// Shares mxCalloc's tracking and limit, so the block is zeroed and mxFree accepts it.
void *mxMalloc(size_t size) { return mxCalloc(size, 1); }

void mxFree(void *p) {
  check_host_thread("mxFree");
  if (!p) return;
  if (embedded_host::call_active() && !embedded_host::untrack_block(p))
    module_fault("mxFree on a block not obtained in this call");
  std::free(p);
}

void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...) {
  check_host_thread("mexErrMsgIdAndTxt");
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // host_error does not derive from std::exception, so a module's handler for that type lets it
  // through to module::call. The stack buffer holds at most 1023 characters; longer text is cut.
  throw host_error{identifier ? identifier : "", buffer};
}

// The message goes through %s so that percent signs in it are printed, not read as conversions.
void mexErrMsgTxt(const char *message) { mexErrMsgIdAndTxt("", "%s", message); }

}  // extern "C"
