// voldenoise(volume, search radius, block half-size, noise level, Rician
// switch): blockwise non-local means over slabs of slices.
#include <cmath>

#include "mex/denoise_args.h"
#include "mex/gateway.h"
#include "voxbox/denoise.h"

namespace {

constexpr const char *routine = "voldenoise";

void voldenoise(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  // Has to come first: the 5 is the input count it is given, and inputs[3] and inputs[0] are
  // indexed below.
  const denoise_args a = read_denoise_args(routine, output_count, input_count, inputs, 5);
  double h = 0;
  // Infinity and NaN fail isfinite, while 0 and -1 fail h > 0; 0.5 passes.
  if (!gateway::read_scalar(inputs[3], &h) || !std::isfinite(h) || !(h > 0))
    gateway::fail(routine, "invalidNoiseLevel", "The noise level must be a finite number above 0.");

  // The result copies the input's own dimension list rather than nx, ny, nz, so a 2-D input gives
  // a 2-D output.
  outputs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(inputs[0]),
                                    mxGetDimensions(inputs[0]), mxDOUBLE_CLASS, mxREAL);
  voxbox::voldenoise({a.volume, a.nx, a.ny, a.nz}, {a.v, a.f, h, a.rician},
                     mxGetPr(outputs[0]));
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { voldenoise(output_count, outputs, input_count, inputs); });
}
