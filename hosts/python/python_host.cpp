/*
 * Allocates a routine's results through NumPy and holds them in made_, in the order the glue
 * asked, until finish returns them.
 */
#include "python_host.h"

#include <stdexcept>

namespace voxbox_python {

double *python_host::keep(py::array_t<double, py::array::f_style> a) {
  double *data = a.mutable_data();
  made_.push_back(std::move(a));
  return data;
}

double *python_host::result(const std::vector<std::size_t> &extents) {
  return keep(new_result(routine_, extents));
}

double *python_host::result_like_input(int axes) {
  std::vector<py::ssize_t> shape = arguments_.first_shape;
  // With axes = 2, (5, 6, 7) becomes (5, 6); a 1-D shape stays unchanged.
  if (axes > 0 && shape.size() > static_cast<std::size_t>(axes)) shape.resize(axes);
  return keep(new_result(routine_, shape));
}

py::object python_host::finish() {
  if (noise_map_ && !noise_map_read_) throw py::value_error(std::string(routine_) + " gives no noise map");
  // The arrays are moved out, so finish serves one call.
  if (made_.size() == 1) return std::move(made_[0]);
  py::tuple all(made_.size());
  for (std::size_t k = 0; k < made_.size(); ++k) all[k] = std::move(made_[k]);
  return std::move(all);
}

}  // namespace voxbox_python
