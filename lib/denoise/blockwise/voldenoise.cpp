/*
 * Denoises a whole volume in one call. Local mean and variance maps are built first, because the
 * slab run reads both; the slabs fill accumulators, which are then merged into sums and cover
 * counts, and each voxel's sum is divided by its count.
 */
#include <cstddef>
#include <vector>

#include "core/call_control.h"
#include "denoise/blockwise/blockwise_denoise.h"
#include "denoise/blockwise/blockwise_slab.h"
#include "denoise/shared/local_maps.h"
#include "denoise/shared/slab_accumulators.h"
#include "voxbox/denoise.h"

void blockwise_denoise(const voxbox::volume_view &volume, const voxbox::voldenoise_params &params,
                       double *out, slab_mode mode, const voxbox::control *c) {
  voxbox::call_control control(c);
  const int32_t nx = volume.nx, ny = volume.ny, nz = volume.nz;
  if (nx == 0 || ny == 0 || nz == 0) return control.finish();
  // The cast comes first so the product is formed in size_t: 2048 x 2048 x 1024 is 2^32, too large
  // for int32_t.
  const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;

  std::vector<double> mean(n), variance(n);
  local_mean_map(volume.data, nx, ny, nz, mean.data());
  local_variance_map(volume.data, mean.data(), nx, ny, nz, variance.data());
  control.check();

  blockwise_slab_task shared{};
  shared.nx = nx;
  shared.ny = ny;
  shared.nz = nz;
  shared.volume = volume.data;
  shared.mean_map = mean.data();
  shared.variance_map = variance.data();
  shared.v = params.search_radius;
  shared.f = params.block_radius;
  shared.rician = params.rician;
  shared.h = params.sigma;
  shared.control = &control;
  slab_accumulators acc;
  run_slabs(shared, acc, blockwise_slab, mode);
  control.check();

  // The variance map is done with: it receives the merged cover counts, the
  // output the merged estimate sums.
  double *cover = variance.data();
  // Must stay after run_slabs, whose task points at this same buffer as variance_map.
  merge_slab_accumulators(acc, out, cover);
  // Sum 30 over cover 3 gives 10; a voxel no block covered keeps its input instead of becoming
  // 0/0.
  for (std::size_t p = 0; p < n; ++p) out[p] = cover[p] == 0 ? volume.data[p] : out[p] / cover[p];
  control.finish();
}

void voxbox::voldenoise(const volume_view &volume, const voldenoise_params &params, double *out,
                        const control *c) {
  blockwise_denoise(volume, params, out, slab_mode::threads, c);
}
