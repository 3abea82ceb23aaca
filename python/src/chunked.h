// What voxbox.dask needs from the library: each routine's checks run on the
// descriptions of whole arrays that are not in memory (data None), and the
// pieces one chunk computes.
#ifndef VOXBOX_PYTHON_CHUNKED_H
#define VOXBOX_PYTHON_CHUNKED_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace voxbox_python {

namespace py = pybind11;

using fortran_array = py::array_t<double, py::array::f_style>;

// Runs the checks of `routine` (windowsum, eigpairfield, voldenoise or
// voldenoise_local) with the Octave output count and returns the call's
// parameters as the checks read them (radii truncated, ...). The denoisers'
// volume may hold 2^31 voxels or more: it is served region by region.
py::dict check_call(const std::string &routine, const py::sequence &descriptions);

// One pass of windowsum over a Fortran m x n chunk: axis 0 sums down whole
// columns, axis 1 along whole rows, radius r; returns a new array.
fortran_array windowsum_pass(const fortran_array &chunk, std::size_t radius, int axis);

}  // namespace voxbox_python

#endif
