// The seven routines over NumPy: each reads the argument descriptions, runs
// the library's checks with the Octave argument count, allocates its results
// through NumPy and computes into them with the GIL released.
#ifndef VOXBOX_PYTHON_ROUTINES_H
#define VOXBOX_PYTHON_ROUTINES_H

#include <pybind11/pybind11.h>

namespace voxbox_python {

namespace py = pybind11;

// Each returns its result in Octave's extents (eigpairfield a tuple of four);
// the package's wrappers give them the caller's shape.
py::object patchgather(const py::sequence &descriptions, const py::object &progress);
py::object patchscatter(const py::sequence &descriptions, const py::object &progress);
py::object patchtally(const py::sequence &descriptions, const py::object &progress);
py::object windowsum(const py::sequence &descriptions, const py::object &progress);
py::object eigpairfield(const py::sequence &descriptions, const py::object &progress);
py::object voldenoise(const py::sequence &descriptions, const py::object &progress);
py::object voldenoise_local(const py::sequence &descriptions, const py::object &progress);

}  // namespace voxbox_python

#endif
