// patchtally(output matrix size, block size[, step size]): how many blocks of
// the grid cover each element of an array of that size.
#include "hosts/mex/gateway.h"
#include "voxbox/patch.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("patchtally", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::patchtally_call c = voxbox::check_patchtally(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result(c.dims, c.grid.n);
    voxbox::patchtally(c.grid, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
