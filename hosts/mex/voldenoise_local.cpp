// voldenoise_local(volume, search radius, block half-size, Rician switch):
// adaptive blockwise non-local means with an optional per-voxel Rician bias
// removal.
#include "hosts/mex/gateway.h"
#include "voxbox/denoise.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("voldenoise_local", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::voldenoise_local_call c =
        voxbox::check_voldenoise_local(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result_like(inputs[0]);
    if (c.volume.data)
      voxbox::voldenoise_local(c.volume, c.params, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
