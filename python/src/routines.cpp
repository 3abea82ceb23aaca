/*
 * Runs the library's routines on behalf of Python. Each function reads the descriptions, lets the
 * matching check produce a typed call, allocates the result, and computes into it through
 * run_interruptible. The order matters: result extents come from the checked call or from
 * arguments that passed the check, and raw pointers are taken while the GIL is held. The local
 * arguments object keeps the input arrays alive until the computation has ended.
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
  // Only these two exceptions are translated. Others pass through unchanged, among them check
  // failures and a Python exception raised by a signal or by the progress callable.
  try {
    return body();
  } catch (const std::bad_alloc &) {
    voxbox::fail(routine, "outOfMemory");
  } catch (const std::length_error &) {
    voxbox::fail(routine, "outOfMemory");
  }
}

// Keeps the first dims of the grid's extents: n = {5, 6, 1} with dims 2 gives {5, 6}, so a 2-D
// call gets a 2-D result.
std::vector<std::size_t> grid_extents(const voxbox::block_grid &g, std::size_t dims) {
  return std::vector<std::size_t>(g.n, g.n + dims);
}

}  // namespace

py::object patchgather(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "patchgather";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    const voxbox::patchgather_call c = voxbox::check_patchgather(a.data(), a.count(), 1);
    result out = new_result(routine, {c.rows, c.cols});
    // Fetched here because the lambda below runs without the GIL and should touch plain memory,
    // not the Python object.
    double *o = out.mutable_data();
    // Capturing by reference works because run_interruptible returns or throws only after the
    // computation has ended, so c, o and the arrays behind them are still there.
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchgather(c.x, c.grid, o, ctl); },
                      progress);
    return py::object(std::move(out));
  });
}

py::object patchscatter(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "patchscatter";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    const voxbox::patchscatter_call c = voxbox::check_patchscatter(a.data(), a.count(), 1);
    // The result has the extents of the full array the blocks are put back into, not those of the
    // patch matrix.
    result out = new_result(routine, grid_extents(c.grid, c.dims));
    double *o = out.mutable_data();
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchscatter(c.patches, c.grid, o, ctl); },
                      progress);
    return py::object(std::move(out));
  });
}

py::object patchtally(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "patchtally";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    // Only the grid is passed on to the computation; the arguments serve to describe sizes, not to
    // supply values to sum.
    const voxbox::patchtally_call c = voxbox::check_patchtally(a.data(), a.count(), 1);
    result out = new_result(routine, grid_extents(c.grid, c.dims));
    double *o = out.mutable_data();
    run_interruptible([&](const voxbox::control *ctl) { voxbox::patchtally(c.grid, o, ctl); }, progress);
    return py::object(std::move(out));
  });
}

py::object windowsum(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "windowsum";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    const voxbox::windowsum_call c = voxbox::check_windowsum(a.data(), a.count(), 1);
    result out = new_result(routine, {c.m, c.n});
    double *o = out.mutable_data();
    // With no image data the computation is skipped, progress is never called, and the array goes
    // back as allocated.
    if (c.image)
      run_interruptible(
          [&](const voxbox::control *ctl) { voxbox::windowsum(c.image, c.m, c.n, c.rv, c.rh, o, ctl); },
          progress);
    return py::object(std::move(out));
  });
}

py::object eigpairfield(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "eigpairfield";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    // Not const, unlike the calls in the other functions: the check fills in the input side of
    // c.field, and the four output pointers are added below before the computation starts.
    voxbox::eigpairfield_call c = voxbox::check_eigpairfield(a.data(), a.count(), 4);
    const std::vector<std::size_t> extents{c.field.rows, c.field.cols};
    // Four separate arrays of the same extents; if a later one cannot be allocated, the earlier
    // ones are released as the exception leaves.
    result vx = new_result(routine, extents), vy = new_result(routine, extents),
           vz = new_result(routine, extents), value = new_result(routine, extents);
    c.field.vx = vx.mutable_data();
    c.field.vy = vy.mutable_data();
    c.field.vz = vz.mutable_data();
    c.field.value = value.mutable_data();
    run_interruptible(
        [&](const voxbox::control *ctl) { voxbox::eigpairfield(c.field, c.cap, c.tolerance, ctl); },
        progress);
    return py::object(py::make_tuple(vx, vy, vz, value));
  });
}

py::object voldenoise(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "voldenoise";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    const voxbox::voldenoise_call c = voxbox::check_voldenoise(a.data(), a.count(), 1);
    // Indexing args[0] relies on the check above having accepted the argument count. The described
    // extents are used as they are, so the result has the same number of dimensions as the input.
    result out = new_result(routine, a.args[0].extents);
    double *o = out.mutable_data();
    if (c.volume.data)
      run_interruptible([&](const voxbox::control *ctl) { voxbox::voldenoise(c.volume, c.params, o, ctl); },
                        progress);
    return py::object(std::move(out));
  });
}

py::object voldenoise_local(const py::sequence &descriptions, const py::object &progress) {
  const char *routine = "voldenoise_local";
  return run(routine, [&] {
    const arguments a = read_arguments(descriptions);
    // Leaves out the volume_reach argument that check_call passes for chunked use, so the check's
    // default applies to a volume handled in one call.
    const voxbox::voldenoise_local_call c = voxbox::check_voldenoise_local(a.data(), a.count(), 1);
    result out = new_result(routine, a.args[0].extents);
    double *o = out.mutable_data();
    // As in voldenoise, a volume without data skips both the computation and the progress calls.
    if (c.volume.data)
      run_interruptible(
          [&](const voxbox::control *ctl) { voxbox::voldenoise_local(c.volume, c.params, o, ctl); },
          progress);
    return py::object(std::move(out));
  });
}

}  // namespace voxbox_python
