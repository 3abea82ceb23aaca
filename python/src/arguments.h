// Python's side of an argument list, as the library's checks read it: the
// descriptions made by voxbox/_arguments.py turned into voxbox::arg, with the
// arrays they point into held for the call.
#ifndef VOXBOX_PYTHON_ARGUMENTS_H
#define VOXBOX_PYTHON_ARGUMENTS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <vector>

#include "voxbox/checks.h"

namespace voxbox_python {

namespace py = pybind11;

struct arguments {
  std::vector<voxbox::arg> args;
  std::vector<py::object> held;  // keeps every data pointer valid
  int count() const { return static_cast<int>(args.size()); }
  // The first argument, or an empty one when none was given, so that a call
  // without arguments reaches the count check.
  const voxbox::arg *data() const { return args.empty() ? &none : args.data(); }

 private:
  voxbox::arg none;
};

// descriptions: a sequence of (class, complex, sparse, extents, data array or None).
arguments read_arguments(const py::sequence &descriptions);

// A new Fortran-ordered double array of the given extents, allocated by
// NumPy; a size NumPy cannot allocate ends the call with routine:outOfMemory.
py::array_t<double, py::array::f_style> new_result(const char *routine,
                                                  const std::vector<std::size_t> &extents);

}  // namespace voxbox_python

#endif
