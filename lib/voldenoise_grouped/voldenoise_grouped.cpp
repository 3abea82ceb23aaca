// The grouped filter's orchestration: the domain (the Rician transform or
// the data as given), the slabs of reference rows filtered on the call's
// threads into windows of their own, and their merge in slab order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/call_control.h"
#include "core/pool.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/work_array.h"
#include "voldenoise_grouped/first_pass.h"
#include "voldenoise_grouped/group_filter.h"
#include "voldenoise_grouped/group_match.h"
#include "voldenoise_grouped/grouped_geometry.h"
#include "voldenoise_grouped/rician_vst.h"
#include "voxbox/grouped.h"

namespace voxbox::detail {

namespace {

// A slab: its reference z rows, the slices their groups' blocks reach (the
// rows' blocks and those up to the search radius above and below), and where
// its window starts in the numerators and denominators.
struct grouped_slab {
  slab_window rows, slices;
  std::size_t offset;
};

std::vector<grouped_slab> plan_slabs(const grouped_geometry &g) {
  std::vector<grouped_slab> slabs(static_cast<std::size_t>(g.slabs));
  const std::int32_t rows = static_cast<std::int32_t>(g.cz.size());
  std::size_t offset = 0;
  for (std::int32_t i = 0; i < g.slabs; ++i) {
    const slab_window r = slab_bounds(i, g.slabs, rows);
    const std::int32_t first = window_range(g.cz[r.first], g.radius, g.nz, g.bz).first;
    const std::int32_t end = window_range(g.cz[r.first + r.count - 1], g.radius, g.nz, g.bz).last + g.bz;
    slabs[i] = {r, {first, end - first}, offset};
    offset += static_cast<std::size_t>(end - first) * g.slice();
  }
  return slabs;
}

}  // namespace

}  // namespace voxbox::detail

void voxbox::voldenoise_grouped(const volume_view &volume, const double *pilot,
                                const voldenoise_grouped_params &params, double *out, const control *c) {
  using namespace detail;
  check_grouped_params(params);
  if (!pilot) return grouped_with_first_pass(volume, params, out, c);
  call_control control(c);
  const std::int32_t nx = volume.nx, ny = volume.ny, nz = volume.nz;
  if (nx == 0 || ny == 0 || nz == 0) return control.finish();
  const unsigned threads = control.threads();
  const std::ptrdiff_t slice = std::ptrdiff_t(nx) * ny;
  const std::size_t n = static_cast<std::size_t>(slice) * nz;

  // The filtering domain. Rician: f(m / sigma) for the data and
  // E[f(M) | p / sigma] for the pilot, with noise variance 1.
  const rician_vst_table *vst = params.rician ? &rician_vst() : nullptr;
  work_array domain_data, domain_pilot;
  const double *noisy = volume.data, *guide = pilot;
  if (vst) {
    domain_data.resize(n);
    domain_pilot.resize(n);
    parallel_for(nz, threads, [&](std::int64_t z, unsigned) {
      for (std::ptrdiff_t p = z * slice, end = p + slice; p < end; ++p) {
        domain_data[p] = vst_forward(*vst, volume.data[p] / params.sigma);
        domain_pilot[p] = vst_expected(*vst, pilot[p] / params.sigma);
      }
    });
    noisy = domain_data.data();
    guide = domain_pilot.data();
  }
  const grouped_geometry g = plan_grouped(nx, ny, nz, params, vst ? 1.0 : params.sigma * params.sigma);
  const std::vector<grouped_slab> slabs = plan_slabs(g);
  const std::size_t windows =
      slabs.back().offset + static_cast<std::size_t>(slabs.back().slices.count) * slice;
  work_array num(windows), den(windows);
  std::vector<std::unique_ptr<group_scratch>> scratch(threads);

  control.set_work(g.cz.size());
  parallel_for(g.slabs, threads, [&](std::int64_t i, unsigned worker) {
    const grouped_slab &s = slabs[static_cast<std::size_t>(i)];
    if (!scratch[worker]) scratch[worker] = std::make_unique<group_scratch>(g);
    group_scratch &local = *scratch[worker];
    double *slab_num = num.data() + s.offset, *slab_den = den.data() + s.offset;
    const std::size_t size = static_cast<std::size_t>(s.slices.count) * slice;
    std::fill(slab_num, slab_num + size, 0.0);
    std::fill(slab_den, slab_den + size, 0.0);
    for (std::int32_t row = s.rows.first; row < s.rows.first + s.rows.count; ++row) {
      if (control.stop_requested()) return;
      for (std::int32_t y : g.cy)
        for (std::int32_t x : g.cx) {
          match_group(guide, g, x, y, g.cz[row], local.members);
          filter_group(g, noisy, guide, local, slab_num, slab_den, s.slices.first);
        }
      control.advance(1);
    }
  });
  control.check();

  // Each voxel: 0 plus the windows holding it, in slab order, then the ratio.
  parallel_for(nz, threads, [&](std::int64_t z, unsigned) {
    for (std::ptrdiff_t q = 0; q < slice; ++q) {
      double sum = 0, weight = 0;
      for (const grouped_slab &s : slabs) {
        if (z < s.slices.first || z >= s.slices.first + s.slices.count) continue;
        const std::size_t p = s.offset + static_cast<std::size_t>((z - s.slices.first) * slice + q);
        sum += num[p];
        weight += den[p];
      }
      const double estimate = sum / weight;
      out[z * slice + q] = vst ? params.sigma * vst_inverse(*vst, estimate) : estimate;
    }
  });
  control.finish();
}
