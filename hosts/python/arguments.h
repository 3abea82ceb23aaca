// Python's side of an argument list, as the library's checks read it: the
// caller's values (or the descriptions voxbox/_arguments.py makes of them)
// turned into voxbox::arg, with the arrays they point into held for the call.
#ifndef VOXBOX_PYTHON_ARGUMENTS_H
#define VOXBOX_PYTHON_ARGUMENTS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <vector>

#include "lib/protocol/checks.h"

namespace voxbox_python {

namespace py = pybind11;

struct arguments {
  std::vector<voxbox::arg> args;
  std::vector<py::object> held;  // keeps every data pointer valid
  std::vector<double> scalars;               // the Python numbers' values, reserved up front
  std::vector<std::vector<double>> numbers;  // the values of flat lists of numbers, likewise
  // The NumPy shape of the first argument's data (empty when it has none):
  // the shape of the results that take the input's shape.
  std::vector<py::ssize_t> first_shape;
  int count() const { return static_cast<int>(args.size()); }
  // The first argument, or an empty one when none was given, so that a call
  // without arguments reaches the count check.
  const voxbox::arg *data() const { return args.empty() ? &none : args.data(); }

 private:
  voxbox::arg none;
};

// descriptions: a sequence of (class, complex, sparse, extents, data array or None).
arguments read_arguments(const py::sequence &descriptions);

// values: the caller's arguments in the routine's order; None ends the list
// (Octave's lists have no holes). Python numbers, flat lists and tuples of
// them, and aligned Fortran-ordered float64 arrays are read here; anything
// else is described by
// voxbox._arguments.describe, which converts it once. A conversion that runs
// out of memory ends the call with routine:outOfMemory.
arguments read_values(const char *routine, const py::sequence &values);

// A new Fortran-ordered double array of the given extents, allocated by
// NumPy; a size NumPy cannot allocate ends the call with routine:outOfMemory.
py::array_t<double, py::array::f_style> new_result(const char *routine,
                                                  const std::vector<std::size_t> &extents);
py::array_t<double, py::array::f_style> new_result(const char *routine, const std::vector<py::ssize_t> &shape);

}  // namespace voxbox_python

#endif
