/*
 * Runs the whole denoiser, for a region or for a full volume treated as one. Local mean and
 * variance maps are built first, the slab workers read them while gathering block estimates into
 * accumulators, and the merged sums divided by their covers become the output. The two maps'
 * arrays are used twice, so the order of these stages matters.
 */
#include <cstddef>

#include "core/call_control.h"
#include "voldenoise/voldenoise_serve.h"
#include "voldenoise/voldenoise_slab.h"
#include "denoise_common/local_maps.h"
#include "denoise_common/region_plan.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/work_array.h"
#include "voxbox/denoise.h"

namespace voxbox::detail {

void voldenoise_serve(const voxbox::volume_region &region, const voxbox::volume_box &box,
                      const voxbox::voldenoise_params &params, double *out, const denoise_run &run) {
  call_control control(run.control);
  const unsigned threads = denoise_threads(run);
  const voxbox::volume_view &volume = region.view;
  const int32_t nx = volume.nx, ny = volume.ny, nz = volume.nz;
  // An empty volume or box ends here, before anything is allocated or written to out.
  if (nx == 0 || ny == 0 || nz == 0 || box.nx == 0 || box.ny == 0 || box.nz == 0) return control.finish();
  const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;

  work_array mean(n), variance(n);
  // The mean map has to be complete first, since the variance map is computed from it.
  local_mean_map(volume.data, nx, ny, nz, mean.data(), nullptr, threads, &control);
  local_variance_map(volume.data, mean.data(), nx, ny, nz, variance.data(), threads, &control);
  control.check();

  const region_plan plan = plan_region(region, box, params.block_radius);
  voldenoise_slab_task shared{};
  // Only the base part is assigned by this cast, so h must be set separately before the workers
  // start.
  static_cast<slab_task &>(shared) = plan_slab_task(plan, volume, mean.data(), variance.data(), params.search_radius,
                                                    params.block_radius, params.rician, &control);
  shared.h = params.sigma;
  slab_accumulators acc;
  run_slabs<voldenoise_centres>(shared, plan.slabs, acc, slab_threads(run, shared));
  control.check();

  // The maps are done with: they receive the merged estimate sums and covers.
  double *sum = mean.data(), *cover = variance.data();
  // Overwrites both maps, so it may run only after the slabs are done: their preselection still
  // reads the local statistics from these arrays.
  merge_slab_accumulators(acc, sum, cover, threads);
  for_each_box_voxel(region, box, threads, [&](std::ptrdiff_t p, std::ptrdiff_t q) {
    // A voxel that no stored block covered keeps its input value instead of dividing 0 by 0; a sum
    // of 30 under a cover of 4 gives 7.5. The index p addresses the volume, q the output box.
    out[q] = cover[p] == 0 ? volume.data[p] : sum[p] / cover[p];
  });
  control.finish();
}

void voldenoise_serve(const voxbox::volume_view &volume, const voxbox::voldenoise_params &params,
                      double *out, const denoise_run &run) {
  voldenoise_serve(whole_region(volume), whole_box(volume), params, out, run);
}

}  // namespace voxbox::detail

std::int64_t voxbox::voldenoise_halo(const voldenoise_params &params) {
  // The preselection reads the statistics at the candidates only.
  return detail::region_halo(params.block_radius, params.search_radius, params.block_radius, 0);
}

void voxbox::voldenoise_region(const volume_region &region, const volume_box &box,
                               const voldenoise_params &params, double *out, const control *c) {
  detail::voldenoise_serve(region, box, params, out, {0, c});
}

void voxbox::voldenoise(const volume_view &volume, const voldenoise_params &params, double *out,
                        const control *c) {
  detail::voldenoise_serve(volume, params, out, {0, c});
}
