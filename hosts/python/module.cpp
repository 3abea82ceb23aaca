// The extension module voxbox._core: the seven routines, and the translation
// of a refused call into the package's VoxboxError.
#include <pybind11/pybind11.h>

#include "chunked.h"
#include "interruptible.h"
#include "routines.h"
#include "voxbox/build_info.h"
#include "lib/protocol/checks.h"

namespace py = pybind11;

namespace {

// Raises voxbox._errors.make_error(identifier, message): VoxboxError, or its
// MemoryError subclass for outOfMemory.
void raise_refusal(const voxbox::error &e) {
  const py::object error =
      py::module_::import("voxbox._errors").attr("make_error")(e.identifier(), e.what());
  PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
}

py::list message_table(const std::string &routine) {
  std::size_t count = 0;
  const voxbox::message_entry *entries = voxbox::message_table(routine, &count);
  py::list table;
  for (std::size_t k = 0; k < count; ++k) table.append(py::make_tuple(entries[k].reason, entries[k].message));
  return table;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "voxbox's compiled routines; use the functions of the voxbox package.";
  m.attr("__version__") = VOXBOX_VERSION;
  m.def("build_info", &voxbox::build_info,
        "The build of the library this module links: version, compiler and compile flags.");
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const voxbox::error &e) {
      raise_refusal(e);
    }
  });
  m.def("patchgather", &voxbox_python::patchgather, py::arg("values"), py::arg("progress") = py::none());
  m.def("patchscatter", &voxbox_python::patchscatter, py::arg("values"), py::arg("progress") = py::none());
  m.def("patchtally", &voxbox_python::patchtally, py::arg("values"), py::arg("progress") = py::none());
  m.def("windowsum", &voxbox_python::windowsum, py::arg("values"), py::arg("progress") = py::none());
  m.def("eigpairfield", &voxbox_python::eigpairfield, py::arg("values"), py::arg("progress") = py::none());
  m.def("voldenoise", &voxbox_python::voldenoise, py::arg("values"), py::arg("progress") = py::none());
  m.def("voldenoise_local", &voxbox_python::voldenoise_local, py::arg("values"), py::arg("progress") = py::none(),
        py::arg("noise_map") = false);
  voxbox_python::bind_stop_scope(m, "StopScope");
  m.def("message_table", &message_table,
        "Every (reason, message) a routine can refuse a call with, in the order of its checks.");
  // voxbox.dask's entry points.
  m.def("check_call", &voxbox_python::check_call, py::arg("routine"), py::arg("descriptions"),
        py::arg("noise_map") = false);
  m.def("windowsum_pass", &voxbox_python::windowsum_pass);
  m.def("denoise_halo", &voxbox_python::denoise_halo);
  m.def("voldenoise_region", &voxbox_python::voldenoise_region, py::arg("region"), py::arg("origin"),
        py::arg("whole"), py::arg("box"), py::arg("search_radius"), py::arg("block_radius"),
        py::arg("sigma"), py::arg("rician"), py::arg("progress") = py::none());
  m.def("voldenoise_local_region", &voxbox_python::voldenoise_local_region, py::arg("region"),
        py::arg("origin"), py::arg("whole"), py::arg("box"), py::arg("search_radius"),
        py::arg("block_radius"), py::arg("rician"), py::arg("volume_max"),
        py::arg("progress") = py::none(), py::arg("noise_map") = false);
}
