/*
 * Gives each slab a private stretch of two shared arrays and later adds the stretches into
 * full-volume maps. The slices a slab's centres can reach fix its window, and running offsets
 * place the windows back to back. The layout must be prepared before any slab stores, and the
 * merge must wait until all have finished. The merge is split by lines rather than by slabs, so
 * overlapping windows never make two threads write the same voxel.
 */
#include "denoise_common/slab_accumulators.h"

#include <algorithm>

#include "denoise_common/line_parts.h"

namespace voxbox::detail {

slab_window slab_bounds(int32_t i, int32_t slabs, int32_t nz) {
  // One slab's end is the next one's first by the same formula, so slabs leave no gap or overlap:
  // 10 slices in 4 slabs start at 0, 2, 5 and 7.
  const int32_t first = static_cast<int32_t>(static_cast<int64_t>(i) * nz / slabs);
  const int32_t end = static_cast<int32_t>(static_cast<int64_t>(i + 1) * nz / slabs);
  return {first, end - first};
}

slab_window slab_reach(int32_t first_slice, int32_t end_slice, int32_t f, int32_t nz) {
  // Without this exit an empty slab would still get a window, since -1 / 2 truncates to 0 and
  // makes first_slice look like a centre.
  if (first_slice >= end_slice) return {first_slice, 0};
  // The last centre can lie before the last slice: slices 5..8 have centres 5 and 7, so with f = 1
  // the window is 4..8, not 4..9.
  const int32_t last_centre = first_slice + 2 * ((end_slice - 1 - first_slice) / 2);
  const int32_t lo = std::max(0, first_slice - f);
  const int32_t hi = std::min(nz - 1, last_centre + f);
  return {lo, hi - lo + 1};
}

std::vector<slab_window> slab_list(int32_t slabs, int32_t nz) {
  std::vector<slab_window> list(static_cast<std::size_t>(slabs));
  for (int32_t i = 0; i < slabs; ++i) list[i] = slab_bounds(i, slabs, nz);
  return list;
}

void prepare_slab_accumulators(slab_accumulators &acc, int32_t nx, int32_t ny, int32_t nz,
                               int32_t f, const std::vector<slab_window> &centre_slabs) {
  const int32_t slabs = static_cast<int32_t>(centre_slabs.size());
  acc.nx = nx;
  acc.ny = ny;
  acc.nz = nz;
  acc.f = f;
  acc.slabs = slabs;
  acc.centres = centre_slabs;
  acc.windows.assign(static_cast<std::size_t>(slabs), slab_window{0, 0});
  // The extra entry holds the total size and lets window_size subtract neighbours for the last
  // slab too.
  acc.offsets.assign(static_cast<std::size_t>(slabs) + 1, 0);
  const std::size_t plane = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  for (int32_t i = 0; i < slabs; ++i) {
    const slab_window b = centre_slabs[i];
    acc.windows[i] = slab_reach(b.first, b.first + b.count, f, nz);
    acc.offsets[i + 1] = acc.offsets[i] + static_cast<std::size_t>(acc.windows[i].count) * plane;
  }
  acc.sums.clear();
  acc.sums.resize(acc.offsets[slabs]);
  acc.covers.clear();
  acc.covers.resize(acc.offsets[slabs]);
}

void merge_slab_accumulators(const slab_accumulators &acc, double *estimate_sum,
                             double *cover_count, unsigned threads) {
  const int64_t nx = acc.nx, ny = acc.ny;
  const std::size_t plane = static_cast<std::size_t>(nx * ny);
  // No control is passed, so every line is written even when the call was asked to stop.
  run_line_parts(ny * acc.nz, nx, threads, [&](line_part lines) {
    for (int64_t l = lines.first; l < lines.end; ++l) {
      const int32_t z = static_cast<int32_t>(l / ny);
      const std::size_t line = static_cast<std::size_t>(l * nx);
      double *sum = estimate_sum + line;
      double *cover = cover_count + line;
      std::fill(sum, sum + nx, 0.0);
      std::fill(cover, cover + nx, 0.0);
      // Floating-point sums depend on their order, so the slabs must be visited in ascending order
      // here.
      for (int32_t i = 0; i < acc.slabs; ++i) {
        const slab_window w = acc.windows[i];
        if (z < w.first || z >= w.first + w.count) continue;
        const std::size_t at = acc.offsets[i] + (z - w.first) * plane + (line - z * plane);
        const double *s = acc.sums.data() + at;
        const double *c = acc.covers.data() + at;
        for (int64_t q = 0; q < nx; ++q) {
          sum[q] = sum[q] + s[q];
          cover[q] = cover[q] + c[q];
        }
      }
    }
  });
}

}  // namespace voxbox::detail
