// patchscatter(B, output matrix size, block size[, step size]): the columns of
// the patch matrix B added back into a new array at their blocks' places.
#include "hosts/mex/gateway.h"
#include "voxbox/patch.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("patchscatter", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::patchscatter_call c = voxbox::check_patchscatter(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result(c.dims, c.grid.n);
    voxbox::patchscatter(c.patches, c.grid, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
