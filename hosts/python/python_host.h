// The Python host's side of a routine's glue (lib/protocol/routines.h,
// hosts/README.md): the caller's values read as the checks see them, results
// allocated through NumPy, the computation run with the GIL released
// (run_interruptible), and the results returned as one array or a tuple.
#ifndef VOXBOX_PYTHON_PYTHON_HOST_H
#define VOXBOX_PYTHON_PYTHON_HOST_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "arguments.h"
#include "interruptible.h"
#include "lib/protocol/checks.h"

namespace voxbox_python {

namespace py = pybind11;

class python_host {
 public:
  // values: the caller's arguments in the routine's order (read_values);
  // results: how many the routine returns (its row of the routine table);
  // noise_map: the caller asks for voldenoise_local's noise map; threads: the
  // most threads the call may use (0: the library's default).
  python_host(const char *routine, int results, const py::sequence &values, const py::object &progress,
              bool noise_map, unsigned threads)
      : routine_(routine), results_(results), progress_(progress), noise_map_(noise_map), threads_(threads),
        arguments_(read_values(routine, values)) {}
  const voxbox::arg *args() const { return arguments_.data(); }
  int input_count() const { return arguments_.count(); }
  int output_count() const { return results_; }
  bool noise_map() {
    noise_map_read_ = true;
    return noise_map_;
  }
  // A result of the given (Octave) extents.
  double *result(const std::vector<std::size_t> &extents);
  // A result of the first argument's NumPy shape, or of its first two axes.
  double *result_like_input(int axes = 0);
  template <class Compute>
  void compute(double work, Compute &&run) {
    run_interruptible(run, work, progress_, threads_);
  }
  // The one result, or a tuple of them; a noise map asked of a routine that
  // gives none is refused.
  py::object finish();

 private:
  double *keep(py::array_t<double, py::array::f_style> a);
  const char *routine_;
  int results_;
  py::object progress_;
  bool noise_map_, noise_map_read_ = false;
  unsigned threads_;
  arguments arguments_;
  std::vector<py::array_t<double, py::array::f_style>> made_;
};

// A routine's call from Python: its glue over a python_host, with the errors
// every host translates alike (voxbox::refusing).
template <class Glue>
py::object call(const char *routine, int results, const py::sequence &values, const py::object &progress,
                bool noise_map, unsigned threads, Glue &&glue) {
  return voxbox::refusing(routine, [&] {
    python_host host(routine, results, values, progress, noise_map, threads);
    glue(host);
    return host.finish();
  });
}

}  // namespace voxbox_python

#endif
