/*
 * Turns Python argument descriptions into the voxbox::arg list that the checks read, and allocates
 * result arrays through NumPy. Each data pointer refers to an array kept in the same arguments
 * object, so that object must outlive every use of the pointers.
 */
#include "arguments.h"

#include <string>

namespace voxbox_python {

namespace {

// Any name not listed, such as "single", becomes other and is left for the checks to judge.
voxbox::value_class class_named(const std::string &name) {
  if (name == "double") return voxbox::value_class::double_;
  if (name == "logical") return voxbox::value_class::logical;
  if (name == "char") return voxbox::value_class::char_;
  return voxbox::value_class::other;
}

}  // namespace

arguments read_arguments(const py::sequence &descriptions) {
  arguments a;
  a.args.reserve(descriptions.size());
  for (const py::handle item : descriptions) {
    const py::tuple d = item.cast<py::tuple>();
    voxbox::arg arg;
    arg.cls = class_named(d[0].cast<std::string>());
    arg.complex = d[1].cast<bool>();
    arg.sparse = d[2].cast<bool>();
    arg.extents = d[3].cast<std::vector<std::size_t>>();
    // With None the extents are still recorded, so an array can be described without its values.
    if (!d[4].is_none()) {
      // _arguments.as_double made it an aligned Fortran-ordered float64 array.
      const auto array = d[4].cast<py::array_t<double, py::array::f_style>>();
      // An empty array leaves the data pointer unset, though its extents are kept.
      if (array.size() > 0) arg.data = array.data();
      a.held.push_back(array);
    }
    a.args.push_back(std::move(arg));
  }
  return a;
}

py::array_t<double, py::array::f_style> new_result(const char *routine,
                                                  const std::vector<std::size_t> &extents) {
  std::vector<py::ssize_t> shape(extents.begin(), extents.end());
  try {
    return py::array_t<double, py::array::f_style>(shape);
  } catch (const py::error_already_set &) {
    // NumPy's MemoryError, or its refusal of a byte count beyond its index type.
    voxbox::fail(routine, "outOfMemory");
  }
}

}  // namespace voxbox_python
