// The seven routines over NumPy: each reads the argument descriptions, runs
// the library's checks with the Octave argument count, allocates its results
// through NumPy and computes into them with the GIL released.
#ifndef VOXBOX_PYTHON_ROUTINES_H
#define VOXBOX_PYTHON_ROUTINES_H

#include <pybind11/pybind11.h>

#include <cstdint>

#include "voxbox/denoise.h"

namespace voxbox_python {

namespace py = pybind11;

// Each takes the caller's arguments in the routine's order (see read_values)
// and returns its result (eigpairfield a tuple of four): windowsum and the
// denoisers in the shape of their input, eigpairfield in the shape of the
// field's first two axes, the patch routines in Octave's extents.
// voldenoise_local with noise_map returns (denoised, noise), the noise
// deviations of voxbox::voldenoise_local_with_noise in the same shape.
py::object patchgather(const py::sequence &values, const py::object &progress);
py::object patchscatter(const py::sequence &values, const py::object &progress);
py::object patchtally(const py::sequence &values, const py::object &progress);
py::object windowsum(const py::sequence &values, const py::object &progress);
py::object eigpairfield(const py::sequence &values, const py::object &progress);
py::object voldenoise(const py::sequence &values, const py::object &progress);
py::object voldenoise_local(const py::sequence &values, const py::object &progress, bool noise_map);

// Elementary steps of a denoiser's call on a volume, roughly, to tell a short
// call from a long one (run_interruptible).
double denoise_work(const voxbox::volume_view &v, std::int32_t search_radius, std::int32_t block_radius);

}  // namespace voxbox_python

#endif
