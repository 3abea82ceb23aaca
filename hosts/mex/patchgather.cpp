// patchgather(X, block size[, step size]): every block of the grid over X as
// the columns of an L x N patch matrix.
#include "hosts/mex/gateway.h"
#include "voxbox/patch.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("patchgather", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::patchgather_call c = voxbox::check_patchgather(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result(c.rows, c.cols);
    voxbox::patchgather(c.x, c.grid, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
