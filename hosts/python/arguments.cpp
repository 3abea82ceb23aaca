#include "arguments.h"

#include <string>

#include "thread_end.h"

namespace voxbox_python {

namespace {

voxbox::value_class class_named(const std::string &name) {
  if (name == "double") return voxbox::value_class::double_;
  if (name == "logical") return voxbox::value_class::logical;
  if (name == "char") return voxbox::value_class::char_;
  return voxbox::value_class::other;
}

// Octave's extents of a NumPy shape: () is 1 x 1, (n,) is n x 1, and trailing
// extents of 1 beyond the second are dropped (voxbox._arguments.octave_extents).
std::vector<std::size_t> octave_extents(const py::ssize_t *shape, py::ssize_t dims) {
  std::vector<std::size_t> extents(shape, shape + dims);
  while (extents.size() < 2) extents.push_back(1);
  while (extents.size() > 2 && extents.back() == 1) extents.pop_back();
  return extents;
}

std::vector<py::ssize_t> shape_of(const py::array &array) {
  return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

void add_description(arguments &a, const py::handle item) {
  const py::tuple d = item.cast<py::tuple>();
  voxbox::arg arg;
  arg.cls = class_named(d[0].cast<std::string>());
  arg.complex = d[1].cast<bool>();
  arg.sparse = d[2].cast<bool>();
  arg.extents = d[3].cast<std::vector<std::size_t>>();
  if (!d[4].is_none()) {
    // _arguments.as_double made it an aligned Fortran-ordered float64 array.
    const auto array = d[4].cast<py::array_t<double, py::array::f_style>>();
    if (array.size() > 0) arg.data = array.data();
    if (a.args.empty()) a.first_shape = shape_of(array);
    a.held.push_back(array);
  }
  a.args.push_back(std::move(arg));
}

// NumPy's ndarray and voxbox._arguments.describe, each looked up once under
// the GIL-safe once (an import lets the GIL go, so a plain static would
// deadlock two first callers) and kept for the life of the process: no
// destructor may touch Python after the interpreter has gone.
const py::object &ndarray_type() {
  PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> store;
  return store.call_once_and_store_result([] { return py::module_::import("numpy").attr("ndarray"); })
      .get_stored();
}

const py::object &describe_function() {
  PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> store;
  return store.call_once_and_store_result([] { return py::module_::import("voxbox._arguments").attr("describe"); })
      .get_stored();
}

// An ndarray (not a subclass) of native float64, aligned and Fortran-ordered:
// used as it is, as _arguments.describe would.
bool is_plain_double_array(const py::handle value) {
  if (Py_TYPE(value.ptr()) != reinterpret_cast<PyTypeObject *>(ndarray_type().ptr())) return false;
  const auto array = py::reinterpret_borrow<py::array>(value);
  constexpr int wanted = py::detail::npy_api::NPY_ARRAY_F_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  return (array.flags() & wanted) == wanted && array.dtype().is(py::dtype::of<double>());
}

// A Python number NumPy reads as a float64, int64 or bool: its value.
bool plain_number(PyObject *o, double &x) {
  if (PyFloat_CheckExact(o)) {
    x = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (PyBool_Check(o)) {
    x = o == Py_True ? 1.0 : 0.0;
    return true;
  }
  if (PyLong_CheckExact(o)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;  // beyond int64: NumPy makes it another type
    }
    x = static_cast<double>(v);
    return true;
  }
  return false;
}

// A non-empty flat list or tuple of plain numbers: n x 1 doubles, as NumPy
// converts it.
bool plain_numbers(PyObject *o, std::vector<double> &values) {
  if (!PyList_CheckExact(o) && !PyTuple_CheckExact(o)) return false;
  const py::ssize_t n = PySequence_Fast_GET_SIZE(o);
  if (n == 0) return false;
  PyObject **items = PySequence_Fast_ITEMS(o);
  values.resize(static_cast<std::size_t>(n));
  for (py::ssize_t k = 0; k < n; ++k)
    if (!plain_number(items[k], values[static_cast<std::size_t>(k)])) return false;
  return true;
}

}  // namespace

arguments read_arguments(const py::sequence &descriptions) {
  arguments a;
  a.args.reserve(descriptions.size());
  for (const py::handle item : descriptions) add_description(a, item);
  return a;
}

arguments read_values(const char *routine, const py::sequence &values) {
  const py::object &describe = describe_function();
  arguments a;
  a.args.reserve(values.size());
  // Never reallocated: args point into them.
  a.scalars.reserve(values.size());
  a.numbers.reserve(values.size());
  std::vector<double> list;
  for (const py::handle value : values) {
    if (value.is_none()) break;
    PyObject *const o = value.ptr();
    double x;
    if (plain_number(o, x)) {
      voxbox::arg arg;
      arg.cls = voxbox::value_class::double_;
      arg.extents = {1, 1};
      a.scalars.push_back(x);
      arg.data = &a.scalars.back();
      if (a.args.empty()) a.first_shape = {};
      a.args.push_back(std::move(arg));
      continue;
    }
    if (plain_numbers(o, list)) {
      voxbox::arg arg;
      arg.cls = voxbox::value_class::double_;
      arg.extents = {list.size(), 1};
      a.numbers.push_back(list);
      arg.data = a.numbers.back().data();
      if (a.args.empty()) a.first_shape = {static_cast<py::ssize_t>(list.size())};
      a.args.push_back(std::move(arg));
      continue;
    }
    if (is_plain_double_array(value)) {
      const auto array = py::reinterpret_borrow<py::array_t<double, py::array::f_style>>(value);
      voxbox::arg arg;
      arg.cls = voxbox::value_class::double_;
      arg.extents = octave_extents(array.shape(), array.ndim());
      if (array.size() > 0) arg.data = array.data();
      if (a.args.empty()) a.first_shape = shape_of(array);
      a.held.push_back(array);
      a.args.push_back(std::move(arg));
      continue;
    }
    py::object description;
    try {
      description = staying_if_thread_ends([&] { return describe(value); });
    } catch (py::error_already_set &e) {
      if (e.matches(PyExc_MemoryError)) voxbox::fail(routine, "outOfMemory");
      throw;
    }
    add_description(a, description);
  }
  return a;
}

py::array_t<double, py::array::f_style> new_result(const char *routine, const std::vector<py::ssize_t> &shape) {
  try {
    return py::array_t<double, py::array::f_style>(shape);
  } catch (const py::error_already_set &) {
    // NumPy's MemoryError, or its refusal of a byte count beyond its index type.
    voxbox::fail(routine, "outOfMemory");
  }
}

py::array_t<double, py::array::f_style> new_result(const char *routine,
                                                  const std::vector<std::size_t> &extents) {
  return new_result(routine, std::vector<py::ssize_t>(extents.begin(), extents.end()));
}

}  // namespace voxbox_python
