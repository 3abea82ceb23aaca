/*
 * Denoises the voxels of a box inside a region by averaging similar blocks and, with the Rician
 * switch on, subtracts an estimated noise bias. The public calls only fill a run record and pass
 * on region, box and maximum; they all end in one worker. It computes local means and variances,
 * lets the slab workers accumulate weighted blocks, turns the centres' noise into a bias map, and
 * finally divides sums by covers. The two local maps are reused as storage on the way, so each
 * step must stay behind the last reader of the array it overwrites.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/call_control.h"
#include "voldenoise_local/voldenoise_local_serve.h"
#include "voldenoise_local/voldenoise_local_centres.h"
#include "voldenoise_local/centre_noise.h"
#include "voldenoise_local/noise_smoothing.h"
#include "voldenoise_local/rician_bias.h"
#include "denoise_common/local_maps.h"
#include "denoise_common/region_plan.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/work_array.h"
#include "voxbox/denoise.h"

namespace voxbox::detail {

namespace {

// Centres whose blocks the box's estimates or, with the switch on, the
// smoothed noise map around the box depend on.
int32_t centre_reach(const voxbox::voldenoise_local_params &params) {
  // For block radius 1 this gives 1 with the switch off and 1 + 5 = 6 with it on.
  return params.block_radius + (params.rician ? noise_smoothing_radius : 0);
}

}  // namespace

void voldenoise_local_serve(const voxbox::volume_region &region, const voxbox::volume_box &box,
                            const voxbox::voldenoise_local_params &params, const double *volume_max,
                            double *out, double *noise, const voldenoise_local_run &run) {
  call_control control(run.control);
  const unsigned threads = denoise_threads(run);
  const voxbox::volume_view &volume = region.view;
  const int32_t nx = volume.nx, ny = volume.ny, nz = volume.nz, f = params.block_radius;
  const bool rician = params.rician;
  // An empty region or box ends here, before any array is allocated; out and noise are not
  // written.
  if (nx == 0 || ny == 0 || nz == 0 || box.nx == 0 || box.ny == 0 || box.nz == 0) return control.finish();
  const std::size_t count = static_cast<std::size_t>(nx) * ny * nz;
  // Work memory lives in vectors, released on every path. The region-sized
  // arrays are reused once their first job is done (see below), which keeps
  // the whole call near 6.5 volumes besides the input.
  work_array mean(count), variance(count);
  double region_max = 0;
  // The mean map comes first because the variance map reads it.
  local_mean_map(volume.data, nx, ny, nz, mean.data(), &region_max, threads, &control);
  local_variance_map(volume.data, mean.data(), nx, ny, nz, variance.data(), threads, &control);
  control.check();

  const region_plan plan = plan_region(region, box, centre_reach(params));
  std::vector<double> centre_noise;
  // The filter records nothing for centres it stores unfiltered, so those still hold this starting
  // value when write_noise_map reads the array.
  if (rician) centre_noise.assign(centre_noise_count(nx, ny, nz), centre_not_searched);
  voldenoise_local_slab_task shared{};
  // The cast assigns the base part alone; the fields set below belong to the derived task and must
  // be in place before the slabs run.
  static_cast<slab_task &>(shared) =
      plan_slab_task(plan, volume, mean.data(), variance.data(), params.search_radius, f, rician, &control);
  shared.centre_noise = rician ? centre_noise.data() : nullptr;
  shared.volume_max = volume_max ? *volume_max : region_max;
  shared.candidate_cache = run.candidate_cache;
  slab_accumulators acc;
  run_slabs<voldenoise_local_centres>(shared, plan.slabs, acc, slab_threads(run, shared));
  control.check();

  std::vector<double> bias;
  if (rician) {
    bias.assign(count, 0.0);
    write_noise_map(centre_noise.data(), f, nx, ny, nz, bias.data(), threads, &control);
    // Swapping with an empty vector gives the memory back, which clear() would not. The pointer in
    // shared is invalid from here on, so the task must not run again.
    std::vector<double>().swap(centre_noise);
    // The variance map is done with and receives the smoothed map; the
    // output serves as the scratch volume when the box is the whole region.
    work_array own_scratch;
    // A 10 x 10 x 4 box in a 10 x 10 x 12 region offers 400 of the 1200 doubles the scratch needs,
    // so out cannot serve there. When it does serve, its final values are written only by the last
    // loop.
    const bool whole = static_cast<std::size_t>(box.nx) * box.ny * box.nz == count;
    if (!whole) own_scratch.resize(count);
    double *smoothed = variance.data();
    smooth_noise_map(bias.data(), smoothed, whole ? out : own_scratch.data(),
                     noise_smoothing_radius, nx, ny, nz, threads, &control);
    // Still reads the local means, so it has to precede the merge that overwrites them.
    rician_bias_map(bias.data(), smoothed, mean.data(), nx, ny, nz, threads, &control);
    control.check();
    if (noise)
      for_each_box_voxel(region, box, threads, [&](std::ptrdiff_t p, std::ptrdiff_t q) {
        // Has to happen before the merge, since smoothed shares its storage with cover. Here p
        // indexes the region and q the box.
        noise[q] = noise_deviation(smoothed[p]);
      });
  } else if (noise) {
    std::fill(noise, noise + static_cast<std::size_t>(box.nx) * box.ny * box.nz, 0.0);
  }

  // The maps are no longer needed: they receive the merged sums and covers.
  double *sum = mean.data(), *cover = variance.data();
  merge_slab_accumulators(acc, sum, cover, threads);
  acc = slab_accumulators{};

  for_each_box_voxel(region, box, threads, [&](std::ptrdiff_t p, std::ptrdiff_t q) {
    // No block reached this voxel, so there is no average to form and the input value is kept.
    if (cover[p] == 0) {
      out[q] = volume.data[p];
      return;
    }
    const double m = sum[p] / cover[p];
    if (!rician) {
      out[q] = m;
      return;
    }
    // With the switch on, m is an average of squares, so the bias comes off before the root: m =
    // 25 with bias 9 gives 4, while m = 4 with bias 9 would give -5 and becomes 0.
    double t = m - bias[p];
    if (t < 0) t = 0;
    out[q] = std::sqrt(t);
  });
  control.finish();
}

void voldenoise_local_serve(const voxbox::volume_view &volume,
                            const voxbox::voldenoise_local_params &params, double *out, double *noise,
                            const voldenoise_local_run &run) {
  // The null maximum makes the worker use the one found in the region, which here is the whole
  // volume.
  voldenoise_local_serve(whole_region(volume), whole_box(volume), params, nullptr, out, noise, run);
}

}  // namespace voxbox::detail

std::int64_t voxbox::voldenoise_local_halo(const voldenoise_local_params &params) {
  // The centred distances read the local means over the candidates' blocks.
  const int32_t f = params.block_radius;
  // The worker's slab plan uses the same centre_reach, so halo and plan stay in step when it
  // changes.
  return detail::region_halo(detail::centre_reach(params), params.search_radius, f, f);
}

// volume_max should be the maximum of the whole volume: the similarity test measures distances to
// it, so a region's own maximum could admit other candidates.
void voxbox::voldenoise_local_region_with_noise(const volume_region &region, const volume_box &box,
                                                const voldenoise_local_params &params,
                                                double volume_max, double *out, double *noise,
                                                const control *c) {
  detail::voldenoise_local_run run;
  run.control = c;
  detail::voldenoise_local_serve(region, box, params, &volume_max, out, noise, run);
}

void voxbox::voldenoise_local_region(const volume_region &region, const volume_box &box,
                                     const voldenoise_local_params &params, double volume_max,
                                     double *out, const control *c) {
  // A null noise drops only the extra output; the bias is still estimated and removed when the
  // switch is on.
  voldenoise_local_region_with_noise(region, box, params, volume_max, out, nullptr, c);
}

void voxbox::voldenoise_local_with_noise(const volume_view &volume,
                                         const voldenoise_local_params &params, double *out,
                                         double *noise, const control *c) {
  detail::voldenoise_local_run run;
  run.control = c;
  detail::voldenoise_local_serve(volume, params, out, noise, run);
}

void voxbox::voldenoise_local(const volume_view &volume, const voldenoise_local_params &params,
                              double *out, const control *c) {
  voldenoise_local_with_noise(volume, params, out, nullptr, c);
}
