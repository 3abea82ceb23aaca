#include <cmath>
#include <cstddef>
#include <vector>

#include "core/call_control.h"
#include "denoise/adaptive/adaptive_denoise.h"
#include "denoise/adaptive/adaptive_slab.h"
#include "denoise/adaptive/centre_noise.h"
#include "denoise/adaptive/noise_smoothing.h"
#include "denoise/adaptive/rician_bias.h"
#include "denoise/shared/local_maps.h"
#include "denoise/shared/slab_accumulators.h"
#include "voxbox/denoise.h"

void adaptive_denoise(const voxbox::volume_view &volume,
                      const voxbox::voldenoise_local_params &params, double *out,
                      const adaptive_run &run) {
  voxbox::call_control control(run.control);
  const int32_t nx = volume.nx, ny = volume.ny, nz = volume.nz, f = params.block_radius;
  const bool rician = params.rician;
  if (nx == 0 || ny == 0 || nz == 0) return control.finish();
  const std::size_t count = static_cast<std::size_t>(nx) * ny * nz;
  // Work memory lives in vectors, released on every path. The volume-sized
  // arrays are reused once their first job is done (see below), which keeps
  // the call near 6.5 volumes besides the input.
  std::vector<double> mean(count), variance(count);
  double volume_max = 0;
  local_mean_map(volume.data, nx, ny, nz, mean.data(), &volume_max);
  local_variance_map(volume.data, mean.data(), nx, ny, nz, variance.data());
  control.check();

  std::vector<double> centre_noise;
  if (rician) centre_noise.assign(centre_noise_count(nx, ny, nz), centre_not_searched);
  adaptive_slab_task shared{};
  shared.nx = nx;
  shared.ny = ny;
  shared.nz = nz;
  shared.volume = volume.data;
  shared.mean_map = mean.data();
  shared.variance_map = variance.data();
  shared.v = params.search_radius;
  shared.f = f;
  shared.rician = rician;
  shared.centre_noise = rician ? centre_noise.data() : nullptr;
  shared.volume_max = volume_max;
  shared.candidate_cache = run.candidate_cache;
  shared.control = &control;
  slab_accumulators acc;
  run_slabs(shared, acc, adaptive_slab, run.mode);
  control.check();

  std::vector<double> bias;
  if (rician) {
    bias.assign(count, 0.0);
    write_noise_map(centre_noise.data(), f, nx, ny, nz, bias.data());
    std::vector<double>().swap(centre_noise);
    // The variance map is done with and receives the smoothed map; the
    // output, written only at the end, serves as the scratch volume.
    double *smoothed = variance.data();
    smooth_noise_map(bias.data(), smoothed, out, noise_smoothing_radius, nx, ny, nz);
    rician_bias_map(bias.data(), smoothed, mean.data(), nx, ny, nz);
    control.check();
  }

  // The maps are no longer needed: they receive the merged sums and covers.
  double *sum = mean.data(), *cover = variance.data();
  merge_slab_accumulators(acc, sum, cover);
  acc = slab_accumulators{};

  for (std::size_t p = 0; p < count; ++p) {
    if (cover[p] == 0) {
      out[p] = volume.data[p];
      continue;
    }
    const double m = sum[p] / cover[p];
    if (!rician) {
      out[p] = m;
      continue;
    }
    double t = m - bias[p];
    if (t < 0) t = 0;
    out[p] = std::sqrt(t);
  }
  control.finish();
}

void voxbox::voldenoise_local(const volume_view &volume, const voldenoise_local_params &params,
                              double *out, const control *c) {
  adaptive_run run;
  run.control = c;
  adaptive_denoise(volume, params, out, run);
}
