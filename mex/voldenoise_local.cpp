// voldenoise_local: adaptive blockwise non-local means denoising of a volume,
// with an optional per-voxel Rician bias removal.
//   out = voldenoise_local(volume, search_radius, block_half_size, rician)
#include <cmath>
#include <cstddef>
#include <vector>

#include "denoise/adaptive_slab.h"
#include "denoise/centre_noise.h"
#include "mex/denoise_args.h"
#include "denoise/local_maps.h"
#include "denoise/noise_smoothing.h"
#include "denoise/rician_bias.h"
#include "denoise/slab_accumulators.h"
#include "denoise/slab_workers.h"
#include "mex/gateway.h"
#include "mex/host_api.h"

namespace {

constexpr const char *routine = "voldenoise_local";
constexpr int32_t slab_count = 8;

void denoise(const denoise_args &a, double *out) {
  const std::size_t count = static_cast<std::size_t>(a.nx) * a.ny * a.nz;
  // Work memory lives in vectors, released on every path. The volume-sized
  // arrays are reused once their first job is done (see below), which keeps
  // the call near 6.5 volumes besides the input.
  std::vector<double> mean(count), variance(count);
  double volume_max = 0;
  local_mean_map(a.volume, a.nx, a.ny, a.nz, mean.data(), &volume_max);
  local_variance_map(a.volume, mean.data(), a.nx, a.ny, a.nz, variance.data());

  slab_accumulators acc;
  prepare_slab_accumulators(acc, a.nx, a.ny, a.nz, a.f, slab_count);
  std::vector<double> centre_noise;
  if (a.rician) centre_noise.assign(centre_noise_count(a.nx, a.ny, a.nz), centre_not_searched);

  adaptive_slab_task shared{};
  shared.ny = a.ny;
  shared.nx = a.nx;
  shared.nz = a.nz;
  shared.volume = a.volume;
  shared.mean_map = mean.data();
  shared.variance_map = variance.data();
  shared.centre_noise = a.rician ? centre_noise.data() : nullptr;
  shared.v = a.v;
  shared.f = a.f;
  shared.volume_max = volume_max;
  shared.rician = a.rician;
  run_slab_workers(slab_count, shared, acc, adaptive_denoise_slab);

  std::vector<double> bias;
  if (a.rician) {
    bias.assign(count, 0.0);
    write_noise_map(centre_noise.data(), a.f, a.nx, a.ny, a.nz, bias.data());
    std::vector<double>().swap(centre_noise);
    // The variance map is done with and receives the smoothed map; the
    // output, written only at the end, serves as the scratch volume.
    double *smoothed = variance.data();
    smooth_noise_map(bias.data(), smoothed, out, noise_smoothing_radius, a.nx, a.ny, a.nz);
    rician_bias_map(bias.data(), smoothed, mean.data(), a.nx, a.ny, a.nz);
  }

  // The maps are no longer needed: they receive the merged sums and covers.
  double *sum = mean.data(), *cover = variance.data();
  merge_slab_accumulators(acc, sum, cover);
  acc = slab_accumulators{};

  for (std::size_t p = 0; p < count; ++p) {
    if (cover[p] == 0) {
      out[p] = a.volume[p];
      continue;
    }
    const double m = sum[p] / cover[p];
    if (!a.rician) {
      out[p] = m;
      continue;
    }
    double t = m - bias[p];
    if (t < 0) t = 0;
    out[p] = std::sqrt(t);
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gateway::run(routine, [&] {
    const denoise_args a = read_denoise_args(routine, nlhs, nrhs, prhs, 4);
    const mxArray *in = prhs[0];
    plhs[0] = mxCreateNumericArray(mxGetNumberOfDimensions(in), mxGetDimensions(in),
                                   mxDOUBLE_CLASS, mxREAL);
    if (a.empty()) return;
    denoise(a, mxGetPr(plhs[0]));
  });
}
