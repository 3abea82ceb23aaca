// What voxbox.dask needs from the library: each routine's checks run on the
// descriptions of whole arrays that are not in memory (data None), and the
// pieces one chunk computes. Every entry point ends a refused call, memory
// that cannot be had and a stopped call as the routines do
// (voxbox::refusing).
#ifndef VOXBOX_PYTHON_CHUNKED_H
#define VOXBOX_PYTHON_CHUNKED_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace voxbox_python {

namespace py = pybind11;

using fortran_array = py::array_t<double, py::array::f_style>;

// Runs the checks of `routine` (windowsum, eigpairfield, voldenoise,
// voldenoise_local or voldenoise_grouped) with the Octave output count and returns the call's
// parameters as the checks read them (radii truncated, ...; for
// voldenoise_grouped also "first_pass", voldenoise's search radius and block
// half-size for the default pilot). The denoisers'
// volume may hold 2^31 voxels or more: it is served region by region.
// noise_map (voldenoise_local only): the call is to give its noise map too.
py::dict check_call(const std::string &routine, const py::sequence &descriptions, bool noise_map);

// One pass of windowsum over a Fortran m x n chunk: axis 0 sums down whole
// columns (voxbox::windowsum_columns), axis 1 along whole rows
// (voxbox::windowsum_rows), radius r; returns a new array. progress and
// Ctrl-C act as in the whole calls (run_interruptible).
fortran_array windowsum_pass(const fortran_array &chunk, std::size_t radius, int axis,
                             const py::object &progress);

// The denoisers' halos: voldenoise_halo / voldenoise_local_halo of the
// parameters as check_call returned them.
std::int64_t denoise_halo(const std::string &routine, std::int32_t search_radius,
                          std::int32_t block_radius, bool rician);
// voldenoise_grouped's margin (voxbox/grouped.h).
std::int64_t grouped_margin(std::int32_t block_size, std::int32_t search_radius);

// The voxels of one box of a whole volume, from a region that holds the box
// and its halo (voxbox/denoise.h): region an F-ordered 3-D chunk, origin its
// first voxel's coordinates in the whole volume (x and y even), whole the
// whole volume's extents, box (x, y, z, nx, ny, nz). Returns the box; with
// noise_map, (box, noise) with the box's noise deviations as
// voxbox::voldenoise_local_region_with_noise gives them (refused as in the
// whole call when the switch is off). progress and Ctrl-C act as in the
// whole calls (run_interruptible), and threads is the call's thread count
// as there.
fortran_array voldenoise_region(const fortran_array &region, const py::tuple &origin,
                                const py::tuple &whole, const py::tuple &box,
                                std::int32_t search_radius, std::int32_t block_radius,
                                double sigma, bool rician, const py::object &progress, unsigned threads);
py::object voldenoise_local_region(const fortran_array &region, const py::tuple &origin,
                                   const py::tuple &whole, const py::tuple &box,
                                   std::int32_t search_radius, std::int32_t block_radius,
                                   bool rician, double volume_max, const py::object &progress,
                                   bool noise_map, unsigned threads);
// voldenoise_grouped's box from the region and the pilot's region (of the
// region's shape), which hold the box and its margin (grouped_margin); the
// parameters as check_call returned them.
fortran_array voldenoise_grouped_region(const fortran_array &region, const fortran_array &pilot,
                                        const py::tuple &origin, const py::tuple &whole, const py::tuple &box,
                                        double sigma, bool rician, std::int32_t block_size, std::int32_t step,
                                        std::int32_t search_radius, std::int32_t group_size,
                                        const py::object &progress, unsigned threads);

}  // namespace voxbox_python

#endif
