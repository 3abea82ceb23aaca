// voldenoise(volume, search radius, block half-size, noise level, Rician
// switch): blockwise non-local means over slabs of slices.
#include "hosts/mex/gateway.h"
#include "voxbox/denoise.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("voldenoise", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    const voxbox::voldenoise_call c = voxbox::check_voldenoise(args.data(), input_count, output_count);
    gateway::result out = gateway::create_result_like(inputs[0]);
    if (c.volume.data)
      voxbox::voldenoise(c.volume, c.params, mxGetPr(out.get()), gateway::host_control());
    outputs[0] = out.release();
  });
}
