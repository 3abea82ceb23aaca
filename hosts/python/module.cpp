// The extension module voxbox._core: the routines of the routine table, the
// chunked calls' entry points, and the translation of a refused call into
// the package's VoxboxError.
#include <pybind11/pybind11.h>

#include "chunked.h"
#include "interruptible.h"
#include "lib/core/cpu_count.h"
#include "lib/protocol/routines.h"
#include "python_host.h"
#include "voxbox/build_info.h"

namespace py = pybind11;

namespace {

// Raises voxbox._errors.make_error(identifier, message): VoxboxError, or its
// MemoryError subclass for outOfMemory.
void raise_refusal(const voxbox::error &e) {
  // make_error returns an exception instance and raises nothing itself, so the error still has to
  // be set below.
  const py::object error =
      py::module_::import("voxbox._errors").attr("make_error")(e.identifier(), e.what());
  // The instance's own type is passed, so a subclass chosen by make_error is what Python code
  // catches. PyErr_SetObject takes its own references, so error may be released on return.
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
}

py::list message_table(const std::string &routine) {
  // The library returns a bare array and reports its length through count; the entries are copied
  // into Python strings in array order.
  std::size_t count = 0;
  const voxbox::message_entry *entries = voxbox::message_table(routine, &count);
  py::list table;
  for (std::size_t k = 0; k < count; ++k) table.append(py::make_tuple(entries[k].reason, entries[k].message));
  return table;
}

}  // namespace

// The name given here must match the name the extension is built under, because Python looks for
// an init function derived from it.
PYBIND11_MODULE(_core, m) {
  m.doc() = "voxbox's compiled routines; use the functions of the voxbox package.";
  m.attr("__version__") = VOXBOX_VERSION;
  m.def("build_info", &voxbox::build_info,
        "The build of the library this module links: version, compiler and compile flags.");
  m.def("allowed_cpus", &voxbox::detail::allowed_cpus,
        "The CPUs this process may run on (its affinity mask, its cgroup's CPU quota): the threads a call "
        "given none uses.");
  // Only voxbox::error is handled. Any other exception leaves the lambda again and pybind11 offers
  // it to the next translator, which is how a py::value_error still becomes ValueError.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const voxbox::error &e) {
      raise_refusal(e);
    }
  });
  // The routines of the routine table, each its glue over the Python host.
#define VOXBOX_BIND(name, results)                                                                  \
  m.def(                                                                                            \
      #name,                                                                                        \
      [](const py::sequence &values, const py::object &progress, bool noise_map, unsigned threads) { \
        return voxbox_python::call(#name, results, values, progress, noise_map, threads,            \
                                   [](voxbox_python::python_host &host) { voxbox::glue::name(host); }); \
      },                                                                                            \
      py::arg("values"), py::arg("progress") = py::none(), py::arg("noise_map") = false,            \
      py::arg("threads") = 0u);
  // Expands to one m.def for each table row. A row named windowsum would bind the Python function
  // windowsum to voxbox::glue::windowsum, with the row's result count passed to the host. The
  // lambdas capture nothing, since name and count are pasted in as literals.
  VOXBOX_ROUTINES(VOXBOX_BIND)
#undef VOXBOX_BIND
#define VOXBOX_NAME(name, results) #name,
  const char *const names[] = {VOXBOX_ROUTINES(VOXBOX_NAME)};
#undef VOXBOX_NAME
  // Built from the same table as the bindings above, so the tuple names exactly the routines bound
  // there, in table order.
  py::tuple routines(sizeof names / sizeof names[0]);
  for (std::size_t k = 0; k < routines.size(); ++k) routines[k] = names[k];
  m.attr("routines") = routines;
  voxbox_python::bind_stop_scope(m, "StopScope");
  m.def("message_table", &message_table,
        "Every (reason, message) a routine can refuse a call with, in the order of its checks.");
  // voxbox.dask's entry points.
  m.def("check_call", &voxbox_python::check_call, py::arg("routine"), py::arg("descriptions"),
        py::arg("noise_map") = false);
  // Takes no threads argument, unlike the region functions, because a pass runs on one thread.
  m.def("windowsum_pass", &voxbox_python::windowsum_pass, py::arg("chunk"), py::arg("radius"), py::arg("axis"),
        py::arg("progress") = py::none());
  // Bound without argument names, so Python must pass all four values by position.
  m.def("denoise_halo", &voxbox_python::denoise_halo);
  // pybind11 pairs these names with the C++ parameters by position, so the two lists must change
  // together. A region that is not in column-major order is copied into it before the call.
  m.def("voldenoise_region", &voxbox_python::voldenoise_region, py::arg("region"), py::arg("origin"),
        py::arg("whole"), py::arg("box"), py::arg("search_radius"), py::arg("block_radius"),
        py::arg("sigma"), py::arg("rician"), py::arg("progress") = py::none(), py::arg("threads") = 0u);
  // noise_map changes the return value from an array to a pair, so callers must unpack according
  // to what they asked for.
  m.def("voldenoise_local_region", &voxbox_python::voldenoise_local_region, py::arg("region"),
        py::arg("origin"), py::arg("whole"), py::arg("box"), py::arg("search_radius"),
        py::arg("block_radius"), py::arg("rician"), py::arg("volume_max"),
        py::arg("progress") = py::none(), py::arg("noise_map") = false, py::arg("threads") = 0u);
  m.def("grouped_margin", &voxbox_python::grouped_margin, py::arg("block_size"), py::arg("search_radius"));
  // pilot and region are both plain 3-D arrays, so swapping them would pass the shape test;
  // passing them by name avoids that.
  m.def("voldenoise_grouped_region", &voxbox_python::voldenoise_grouped_region, py::arg("region"),
        py::arg("pilot"), py::arg("origin"), py::arg("whole"), py::arg("box"), py::arg("sigma"),
        py::arg("rician"), py::arg("block_size"), py::arg("step"), py::arg("search_radius"),
        py::arg("group_size"), py::arg("progress") = py::none(), py::arg("threads") = 0u);
}
