/*
 * Serves chunked computation in two steps: check_call validates a whole call from its descriptions
 * and returns the parameters, and windowsum_pass computes one direction of the window sum on one
 * chunk. The two share no state; the caller carries the radii from the first to the second.
 */
#include "chunked.h"

#include <vector>

#include "arguments.h"
#include "smooth/box_filtering.h"
#include "voxbox/checks.h"

namespace voxbox_python {

// The descriptions are converted before the name is looked at, so a malformed description is
// reported ahead of an unknown routine.
py::dict check_call(const std::string &routine, const py::sequence &descriptions) {
  const arguments a = read_arguments(descriptions);
  py::dict p;
  if (routine == "windowsum") {
    const voxbox::windowsum_call c = voxbox::check_windowsum(a.data(), a.count(), 1);
    p["rv"] = c.rv;
    p["rh"] = c.rh;
  } else if (routine == "eigpairfield") {
    const voxbox::eigpairfield_call c = voxbox::check_eigpairfield(a.data(), a.count(), 4);
    p["rows"] = c.field.rows;
    p["cols"] = c.field.cols;
  } else if (routine == "voldenoise") {
    const voxbox::voldenoise_call c =
        voxbox::check_voldenoise(a.data(), a.count(), 1, voxbox::volume_reach::regions);
    p["search_radius"] = c.params.search_radius;
    p["block_radius"] = c.params.block_radius;
    p["sigma"] = c.params.sigma;
    p["rician"] = c.params.rician;
  } else if (routine == "voldenoise_local") {
    const voxbox::voldenoise_local_call c =
        voxbox::check_voldenoise_local(a.data(), a.count(), 1, voxbox::volume_reach::regions);
    p["search_radius"] = c.params.search_radius;
    p["block_radius"] = c.params.block_radius;
    p["rician"] = c.params.rician;
  } else {
    throw py::value_error("no chunked form of " + routine);
  }
  return p;
}

// Axis 0 selects the vertical pass and every other value the horizontal one. An empty chunk
// returns before any work array is made.
fortran_array windowsum_pass(const fortran_array &chunk, std::size_t radius, int axis) {
  if (chunk.ndim() != 2) throw py::value_error("windowsum_pass: a 2-D chunk is needed");
  const std::size_t m = static_cast<std::size_t>(chunk.shape(0));
  const std::size_t n = static_cast<std::size_t>(chunk.shape(1));
  fortran_array out({chunk.shape(0), chunk.shape(1)});
  if (m == 0 || n == 0) return out;
  const double *src = chunk.data();
  double *dst = out.mutable_data();
  {
    // The array pointers are taken before this, while the GIL is still held. At the end of the
    // block the work array is freed first and the GIL taken back after it, also when an exception
    // leaves the block.
    py::gil_scoped_release released;
    // The plain passes need m n doubles of work; each gives, column by column
    // or row by row, the bits of the whole call.
    std::vector<double> work(m * n);
    if (axis == 0)
      box_filtering_vdir(m, n, dst, src, work.data(), radius);
    else
      box_filtering_hdir(m, n, dst, src, work.data(), radius);
  }
  return out;
}

}  // namespace voxbox_python
