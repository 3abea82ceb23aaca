/*
 * Seven routines are offered to Python along one path: the argument sequence is read, the
 * library's check turns it into a call structure, NumPy results are allocated, and the library
 * computes straight into their memory. Shapes and work estimates come from the checked structure
 * or the arguments read, so the check has to come first. The arguments and results are locals of
 * each body and so outlive the computation that run_interruptible drives through raw pointers.
 */
#include "routines.h"

#include <new>
#include <stdexcept>

#include "arguments.h"
#include "interruptible.h"
#include "voxbox/denoise.h"
#include "voxbox/eigpair.h"
#include "voxbox/patch.h"
#include "voxbox/windowsum.h"

namespace voxbox_python {

namespace {

using result = py::array_t<double, py::array::f_style>;

// Memory the library cannot have ends the call as the checks' own
// routine:outOfMemory does.
template <class Body>
py::object run(const char *routine, Body &&body) {
  // Only the two exceptions below are translated; others, such as voxbox::interrupted, pass
  // through unchanged. fail() has to leave by throwing, because no value is returned after it.
  try {
    return body();
  } catch (const std::bad_alloc &) {
    voxbox::fail(routine, "outOfMemory");
  } catch (const std::length_error &) {
    // Standard containers throw length_error when asked for more than their maximum size, before
    // any allocation is tried.
    voxbox::fail(routine, "outOfMemory");
  }
}

std::vector<std::size_t> grid_extents(const voxbox::block_grid &g, std::size_t dims) {
  // Copies the first dims entries of n, so dims may be at most 3. Extents 5, 4, 1 with dims 2 give
  // a 5 x 4 result without the depth axis.
  return std::vector<std::size_t>(g.n, g.n + dims);
}

// Elementary steps of a call, roughly, to tell a short call from a long one.
double grid_elements(const voxbox::block_grid &g) {
  // Each factor is converted before multiplying, so a huge grid cannot wrap std::size_t.
  return double(g.n[0]) * double(g.n[1]) * double(g.n[2]);
}

// Argument-dependent lookup also finds voxbox::block_count, but that one takes a second argument,
// so one-argument calls resolve here.
double block_count(const voxbox::block_grid &g) { return double(g.p[0]) * double(g.p[1]) * double(g.p[2]); }

double block_elements(const voxbox::block_grid &g) { return double(g.b[0]) * double(g.b[1]) * double(g.b[2]); }

}  // namespace

double denoise_work(const voxbox::volume_view &v, std::int32_t search_radius, std::int32_t block_radius) {
  // The 2.0 keeps the arithmetic in double. Radii 5 and 1 give 11 and 3, hence 1331 * 27 = 35937
  // steps per voxel, and about 9.4e9 for 64 x 64 x 64 voxels, beyond 32 bits.
  const double search = 2.0 * search_radius + 1, block = 2.0 * block_radius + 1;
  return double(v.nx) * double(v.ny) * double(v.nz) * search * search * search * block * block * block;
}

py::object patchgather(const py::sequence &values, const py::object &progress) {
  const char *routine = "patchgather";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::patchgather_call c = voxbox::check_patchgather(a.data(), a.count(), 1);
    result out = new_result(routine, std::vector<std::size_t>{c.rows, c.cols});
    double *o = out.mutable_data();
    // The work is the number of patch elements written, one per row and column.
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchgather(c.x, c.grid, o, ctl); },
                      double(c.rows) * double(c.cols), progress);
    return py::object(std::move(out));
  });
}

py::object patchscatter(const py::sequence &values, const py::object &progress) {
  const char *routine = "patchscatter";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::patchscatter_call c = voxbox::check_patchscatter(a.data(), a.count(), 1);
    result out = new_result(routine, grid_extents(c.grid, c.dims));
    double *o = out.mutable_data();
    // The work is one step per output element plus one per patch element added: a 6 x 6 x 1 grid
    // with 3 x 3 x 1 blocks at step 1 has 4 x 4 positions, so 36 + 16 * 9 = 180.
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchscatter(c.patches, c.grid, o, ctl); },
                      grid_elements(c.grid) + block_count(c.grid) * block_elements(c.grid), progress);
    return py::object(std::move(out));
  });
}

py::object patchtally(const py::sequence &values, const py::object &progress) {
  const char *routine = "patchtally";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::patchtally_call c = voxbox::check_patchtally(a.data(), a.count(), 1);
    result out = new_result(routine, grid_extents(c.grid, c.dims));
    double *o = out.mutable_data();
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchtally(c.grid, o, ctl); },
                      grid_elements(c.grid), progress);
    return py::object(std::move(out));
  });
}

py::object windowsum(const py::sequence &values, const py::object &progress) {
  const char *routine = "windowsum";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::windowsum_call c = voxbox::check_windowsum(a.data(), a.count(), 1);
    result out = new_result(routine, a.first_shape);
    double *o = out.mutable_data();
    // With a null image the library is not called, and the result goes back as allocated.
    if (c.image)
      run_interruptible(
          [&](const voxbox::control *ctl) { voxbox::windowsum(c.image, c.m, c.n, c.rv, c.rh, o, ctl); },
          double(c.m) * double(c.n), progress);
    return py::object(std::move(out));
  });
}

py::object eigpairfield(const py::sequence &values, const py::object &progress) {
  const char *routine = "eigpairfield";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    // Not const, unlike the other call structures: its output pointers are filled in below, once
    // the results exist.
    voxbox::eigpairfield_call c = voxbox::check_eigpairfield(a.data(), a.count(), 4);
    // The results take the shape of the field's first two axes.
    std::vector<py::ssize_t> extents = a.first_shape;
    // The guard lets resize only shorten: {20, 30, 9} becomes {20, 30}, while a one-axis shape
    // would otherwise gain a zero extent.
    if (extents.size() > 2) extents.resize(2);
    result vx = new_result(routine, extents), vy = new_result(routine, extents),
           vz = new_result(routine, extents), value = new_result(routine, extents);
    c.field.vx = vx.mutable_data();
    c.field.vy = vy.mutable_data();
    c.field.vz = vz.mutable_data();
    c.field.value = value.mutable_data();
    // Adding 1 in double counts a step per element even for a cap of 0, and the largest cap cannot
    // wrap to 0.
    run_interruptible(
        [&](const voxbox::control *ctl) { voxbox::eigpairfield(c.field, c.cap, c.tolerance, ctl); },
        double(c.field.rows) * double(c.field.cols) * (double(c.cap) + 1), progress);
    return py::object(py::make_tuple(vx, vy, vz, value));
  });
}

py::object voldenoise(const py::sequence &values, const py::object &progress) {
  const char *routine = "voldenoise";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::voldenoise_call c = voxbox::check_voldenoise(a.data(), a.count(), 1);
    result out = new_result(routine, a.first_shape);
    double *o = out.mutable_data();
    if (c.volume.data)
      run_interruptible([&](const voxbox::control *ctl) { voxbox::voldenoise(c.volume, c.params, o, ctl); },
                        denoise_work(c.volume, c.params.search_radius, c.params.block_radius), progress);
    return py::object(std::move(out));
  });
}

py::object voldenoise_local(const py::sequence &values, const py::object &progress, bool noise_map) {
  const char *routine = "voldenoise_local";
  return run(routine, [&] {
    const arguments a = read_values(routine, values);
    const voxbox::voldenoise_local_call c = voxbox::check_voldenoise_local(a.data(), a.count(), 1);
    // Runs before any result is allocated, so refused parameters cost no output memory.
    if (noise_map) voxbox::check_voldenoise_local_noise_map(c.params);
    result out = new_result(routine, a.first_shape);
    double *o = out.mutable_data();
    result noise = noise_map ? new_result(routine, a.first_shape) : result();
    // Without the map the library gets a null noise pointer, so one call below serves both cases.
    double *n = noise_map ? noise.mutable_data() : nullptr;
    if (c.volume.data)
      run_interruptible(
          [&](const voxbox::control *ctl) {
            voxbox::voldenoise_local_with_noise(c.volume, c.params, o, n, ctl);
          },
          denoise_work(c.volume, c.params.search_radius, c.params.block_radius), progress);
    // Both returns name py::object because the lambda's return type is deduced and must be the
    // same in each.
    if (noise_map) return py::object(py::make_tuple(out, noise));
    return py::object(std::move(out));
  });
}

}  // namespace voxbox_python
