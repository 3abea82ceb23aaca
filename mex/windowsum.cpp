// windowsum(image, rv, rh): the sum of a 2-D double image over a window of
// 2 rv + 1 rows and 2 rh + 1 columns centred on every element, cut off at the
// image border. A complex image is summed by its real part.
#include <cstdint>

#include "mex/gateway.h"
#include "voxbox/windowsum.h"

namespace {

enum { in_image, in_rv, in_rh, input_total };
enum { out_sums };

// A radius is read from the first element of its argument and truncated
// toward zero, so -0.5 acts as 0 and 1.7 as 1.
std::size_t read_radius(const mxArray *a) {
  double v = 0;
  if (!gateway::read_scalar(a, &v))
    gateway::fail("windowsum:invalidRadius", "Radius must be a nonempty numeric array.");
  std::size_t r = 0;
  if (!gateway::truncate_to_size(v, SIZE_MAX, &r))
    gateway::fail("windowsum:radiusOutOfRange",
                  "Radius must be finite, greater than -1 and within the size range.");
  return r;
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("windowsum", [&] {
    if (input_count < input_total)
      gateway::fail("windowsum:notEnoughInputs",
                    "Three inputs are required: the image and the two radii.");
    if (output_count > 1) gateway::fail("windowsum:tooManyOutputs", "Only one output is returned.");
    const mxArray *image = inputs[in_image];
    // The class comes before the shape, so a 3-D single array draws the class message.
    if (mxGetClassID(image) != mxDOUBLE_CLASS)
      gateway::fail("windowsum:invalidClass", "Double class image is only supported.");
    if (gateway::dimension_count(image) != 2)
      gateway::fail("windowsum:notGrayScale", "Gray scale is only supported.");
    if (mxIsSparse(image)) gateway::fail("windowsum:sparseImage", "Sparse image is not supported.");
    const std::size_t rv = read_radius(inputs[in_rv]);
    const std::size_t rh = read_radius(inputs[in_rh]);

    const std::size_t m = gateway::extent(image, 0);
    const std::size_t n = gateway::extent(image, 1);
    outputs[out_sums] = mxCreateNumericArray(2, mxGetDimensions(image), mxDOUBLE_CLASS, mxREAL);
    // An empty image has nothing to sum; its data pointer is not touched.
    voxbox::windowsum(mxGetPr(image), m, n, rv, rh, mxGetPr(outputs[out_sums]));
  });
}
