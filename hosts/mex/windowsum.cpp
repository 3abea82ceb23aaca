// windowsum(image, rv, rh): the sum of a 2-D double image over a window of
// 2 rv + 1 rows and 2 rh + 1 columns centred on every element, cut off at the
// image border.
#include "hosts/mex/gateway.h"
#include "voxbox/windowsum.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("windowsum", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::windowsum_call c = voxbox::check_windowsum(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result(c.m, c.n);
    if (c.image)
      voxbox::windowsum(c.image, c.m, c.n, c.rv, c.rh, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
