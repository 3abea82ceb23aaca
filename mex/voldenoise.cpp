// voldenoise(volume, search radius, block half-size, noise level, Rician
// switch): blockwise non-local means over slabs of slices.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mex/denoise_args.h"
#include "denoise/denoise_slab.h"
#include "denoise/local_maps.h"
#include "denoise/slab_accumulators.h"
#include "denoise/slab_workers.h"
#include "mex/gateway.h"

namespace {

constexpr const char *routine = "voldenoise";

void voldenoise(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  const denoise_args a = read_denoise_args(routine, output_count, input_count, inputs, 5);
  double h = 0;
  if (!gateway::read_scalar(inputs[3], &h) || !std::isfinite(h) || !(h > 0))
    gateway::fail(routine, "invalidNoiseLevel", "The noise level must be a finite number above 0.");

  outputs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(inputs[0]),
                                    mxGetDimensions(inputs[0]), mxDOUBLE_CLASS, mxREAL);
  if (a.empty()) return;
  double *out = mxGetPr(outputs[0]);
  const std::size_t n = static_cast<std::size_t>(a.nx) * a.ny * a.nz;

  std::vector<double> mean(n), variance(n);
  local_mean_map(a.volume, a.nx, a.ny, a.nz, mean.data());
  local_variance_map(a.volume, mean.data(), a.nx, a.ny, a.nz, variance.data());

  const int32_t slabs = std::min(a.nz, int32_t{8});
  slab_accumulators acc;
  prepare_slab_accumulators(acc, a.nx, a.ny, a.nz, a.f, slabs);
  slab_task shared{};
  shared.ny = a.ny;
  shared.nx = a.nx;
  shared.nz = a.nz;
  shared.volume = a.volume;
  shared.mean_map = mean.data();
  shared.variance_map = variance.data();
  shared.v = a.v;
  shared.f = a.f;
  shared.h = h;
  shared.rician = a.rician;
  run_slab_workers(slabs, shared, acc, denoise_slab);

  // The variance map is done with: it receives the merged cover counts, the
  // output the merged estimate sums.
  double *cover = variance.data();
  merge_slab_accumulators(acc, out, cover);
  for (std::size_t p = 0; p < n; ++p) out[p] = cover[p] == 0 ? a.volume[p] : out[p] / cover[p];
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { voldenoise(output_count, outputs, input_count, inputs); });
}
