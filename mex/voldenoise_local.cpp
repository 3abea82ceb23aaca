// voldenoise_local: adaptive blockwise non-local means denoising of a volume,
// with an optional per-voxel Rician bias removal.
//   out = voldenoise_local(volume, search_radius, block_half_size, rician)
#include "mex/denoise_args.h"
#include "mex/gateway.h"
#include "mex/host_api.h"
#include "voxbox/denoise.h"

namespace {

constexpr const char *routine = "voldenoise_local";

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gateway::run(routine, [&] {
    const denoise_args a = read_denoise_args(routine, nlhs, nrhs, prhs, 4);
    const mxArray *in = prhs[0];
    plhs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(in), mxGetDimensions(in),
                                   mxDOUBLE_CLASS, mxREAL);
    voxbox::voldenoise_local({a.volume, a.nx, a.ny, a.nz}, {a.v, a.f, a.rician}, mxGetPr(plhs[0]));
  });
}
