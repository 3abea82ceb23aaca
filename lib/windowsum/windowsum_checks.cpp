// The checks of windowsum: the image's class, dimensions and storage, then
// the two radii.
#include <cstdint>

#include "lib/protocol/arg_rules.h"
#include "lib/windowsum/windowsum_protocol.h"

namespace voxbox {

namespace {

using namespace detail::rules;

// A radius is truncated toward zero, so -0.5 acts as 0 and 1.7 as 1.
std::size_t read_radius(const char *routine, const arg &a) {
  double v = 0;
  if (!read_scalar(a, &v)) fail(routine, "radiusNotScalar");
  std::size_t r = 0;
  if (!truncate_to_size(v, SIZE_MAX, &r)) fail(routine, "invalidRadius");
  return r;
}

}  // namespace

windowsum_call check_windowsum(const arg *inputs, int input_count, int output_count) {
  const char *routine = "windowsum";
  check_counts(routine, input_count, 3, 3, output_count, 1);
  const arg &image = inputs[0];
  // The class comes before the shape, so a 3-D single array draws the class
  // message. A complex image is summed by its real part.
  if (image.cls != value_class::double_) fail(routine, "invalidImage");
  if (dimension_count(image) != 2) fail(routine, "tooManyDimensions");
  if (image.sparse) fail(routine, "sparseImage");
  windowsum_call c{};
  c.rv = read_radius(routine, inputs[1]);
  c.rh = read_radius(routine, inputs[2]);
  c.m = extent(image, 0);
  c.n = extent(image, 1);
  // An empty image has nothing to sum; its data are not touched.
  c.image = c.m == 0 || c.n == 0 ? nullptr : static_cast<const double *>(image.data);
  return c;
}

}  // namespace voxbox
