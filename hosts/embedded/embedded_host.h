// What tests, fuzzers and benchmarks use of the embedded host: building host
// arrays (hostile ones included), loading a module file and calling its
// mexFunction, and collecting the outputs or the error.
#ifndef VOXBOX_EMBEDDED_HOST_H
#define VOXBOX_EMBEDDED_HOST_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "hosts/mex/embedded_abi.h"

namespace embedded_host {

struct array_deleter {
  void operator()(mxArray *a) const;
};
using array_ptr = std::unique_ptr<mxArray, array_deleter>;
using dims_t = std::vector<std::size_t>;

// A zero-filled array of any class; for double, values (column-major) may be
// given. Empty arrays hold no data.
array_ptr make_array(mxClassID cls, const dims_t &dims, bool complex = false);
array_ptr make_double(const dims_t &dims, const std::vector<double> &values = {});
array_ptr make_complex(const dims_t &dims, const std::vector<double> &re,
                       const std::vector<double> &im);
array_ptr make_scalar(double v);
array_ptr make_row(const std::vector<double> &values);
array_ptr make_column(const std::vector<double> &values);
array_ptr make_char(const std::string &text);
// An array of zero elements whose data pointer is nonetheless not null.
array_ptr make_empty_with_data(const dims_t &dims);
// A sparse double (or logical) m x n array holding the given entries.
struct sparse_entry {
  std::size_t row, col;
  double value;
};
array_ptr make_sparse(std::size_t m, std::size_t n, const std::vector<sparse_entry> &entries,
                      bool logical = false);

dims_t dims_of(const mxArray *a);
std::vector<double> values_of(const mxArray *a);  // double arrays only

// Cap, in bytes, on any one allocation the host makes for a module.
void set_allocation_limit(std::size_t bytes);
// Arrays currently alive in the host, made by tests or by modules.
std::size_t live_arrays();

// As a user's Ctrl-C in a real host: while pending, every running call and
// every call started sees an interrupt; the end of any call clears it. Safe
// on any thread.
void set_interrupt(bool pending);

struct call_result {
  bool failed = false;
  std::string identifier;
  std::string message;
  std::vector<array_ptr> outputs;  // one per output slot (at least one); null where unset
  std::size_t arrays_left = 0;     // made in the call, neither returned nor destroyed
  std::size_t blocks_left = 0;     // obtained with mxCalloc and not freed
};

inline const mxArray *raw(const array_ptr &a) { return a.get(); }
inline const mxArray *raw(const mxArray *a) { return a; }

class module {
 public:
  explicit module(const std::string &path);
  ~module();
  module(const module &) = delete;
  module &operator=(const module &) = delete;

  call_result call(int output_count, const std::vector<const mxArray *> &inputs) const;
  // call(n, a, b, ...) with arrays held or made in place (make_scalar(1), ...).
  template <class... Args>
  call_result call(int output_count, const Args &...inputs) const {
    return call(output_count, std::vector<const mxArray *>{raw(inputs)...});
  }

 private:
  void *handle_ = nullptr;
  void (*entry_)(int, mxArray **, int, const mxArray **) = nullptr;
};

// Path of a routine's module built for the embedded host.
std::string module_path(const std::string &routine);

}  // namespace embedded_host

#endif
