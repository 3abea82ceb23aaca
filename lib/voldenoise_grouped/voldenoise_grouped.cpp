// The grouped filter's orchestration: the domain (the Rician transform or
// the data as given), the slabs of reference rows filtered on the call's
// threads into windows of their own, and their merge in slab order. A region
// runs the whole volume's slabs, rows and order with the groups that reach
// its box only, into windows cut to the box: every box voxel receives the
// same additions in the same order (the others add nothing to it), and a
// slab with none of them would only have added +0 to sums that are never -0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/call_control.h"
#include "core/pool.h"
#include "denoise_common/region_plan.h"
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

// A slab of the volume's reference z rows: those of them whose groups reach
// the box, the box's slices its groups' blocks reach (the rows' blocks and
// those up to the search radius above and below; none without rows), and
// where its window starts in the numerators and denominators.
struct grouped_slab {
  slab_window rows, slices;
  std::size_t offset;
};

std::vector<grouped_slab> plan_slabs(const grouped_geometry &g, const volume_box &box) {
  std::vector<grouped_slab> slabs(static_cast<std::size_t>(g.slabs));
  const std::int64_t reach_first = g.cz.first, reach_end = g.cz.first + std::int64_t(g.cz.at.size());
  const std::size_t slice = static_cast<std::size_t>(box.nx) * box.ny;
  std::size_t offset = 0;
  for (std::int32_t i = 0; i < g.slabs; ++i) {
    const slab_window r = slab_bounds(i, g.slabs, static_cast<std::int32_t>(g.cz.total));
    const std::int64_t row_first = std::max<std::int64_t>(r.first, reach_first),
                       row_end = std::min<std::int64_t>(r.first + r.count, reach_end);
    grouped_slab &s = slabs[static_cast<std::size_t>(i)];
    s.offset = offset;
    if (row_first >= row_end) {
      s.rows = s.slices = {r.first, 0};
      continue;
    }
    const std::int32_t first = window_range(corner_at(r.first, g.nz, g.bz, g.step), g.radius, g.nz, g.bz).first;
    const std::int32_t end =
        window_range(corner_at(r.first + r.count - 1, g.nz, g.bz, g.step), g.radius, g.nz, g.bz).last + g.bz;
    const std::int32_t z0 = std::max(first, box.z), z1 = std::min(end, box.z + box.nz);
    s.rows = {static_cast<std::int32_t>(row_first), static_cast<std::int32_t>(row_end - row_first)};
    s.slices = {z0, z1 - z0};
    offset += static_cast<std::size_t>(z1 - z0) * slice;
  }
  return slabs;
}

// voldenoise_grouped of the region's whole volume on a nonempty box, the
// parameters and the region checked.
void grouped_serve(const volume_region &region, const volume_box &box, const double *pilot,
                   const voldenoise_grouped_params &params, double *out, const control *c) {
  call_control control(c);
  if (box.nx == 0 || box.ny == 0 || box.nz == 0) return control.finish();
  const unsigned threads = control.threads();
  const volume_view &volume = region.view;
  const std::ptrdiff_t region_slice = std::ptrdiff_t(volume.nx) * volume.ny;
  const std::size_t n = static_cast<std::size_t>(region_slice) * volume.nz;

  // The filtering domain. Rician: f(m / sigma) for the data and
  // E[f(M) | p / sigma] for the pilot, with noise variance 1.
  const rician_vst_table *vst = params.rician ? &rician_vst(threads) : nullptr;
  work_array domain_data, domain_pilot;
  const double *noisy = volume.data, *guide = pilot;
  if (vst) {
    domain_data.resize(n);
    domain_pilot.resize(n);
    parallel_for(volume.nz, threads, [&](std::int64_t z, unsigned) {
      for (std::ptrdiff_t p = z * region_slice, end = p + region_slice; p < end; ++p) {
        domain_data[p] = vst_forward(*vst, volume.data[p] / params.sigma);
        domain_pilot[p] = vst_expected(*vst, pilot[p] / params.sigma);
      }
    });
    noisy = domain_data.data();
    guide = domain_pilot.data();
  }
  const grouped_geometry g = plan_grouped(region, box, params, vst ? 1.0 : params.sigma * params.sigma);
  const std::vector<grouped_slab> slabs = plan_slabs(g, box);
  const std::ptrdiff_t slice = std::ptrdiff_t(box.nx) * box.ny;
  const std::size_t windows =
      slabs.back().offset + static_cast<std::size_t>(slabs.back().slices.count) * slice;
  work_array num(windows), den(windows);
  std::vector<std::unique_ptr<group_scratch>> scratch(threads);

  control.set_work(g.cz.at.size());
  parallel_for(g.slabs, threads, [&](std::int64_t i, unsigned worker) {
    const grouped_slab &s = slabs[static_cast<std::size_t>(i)];
    if (s.rows.count == 0) return;
    if (!scratch[worker]) scratch[worker] = std::make_unique<group_scratch>(g);
    group_scratch &local = *scratch[worker];
    const sum_window w{{box.x, box.y, s.slices.first, box.nx, box.ny, s.slices.count},
                       num.data() + s.offset, den.data() + s.offset};
    const std::size_t size = static_cast<std::size_t>(s.slices.count) * slice;
    std::fill(w.num, w.num + size, 0.0);
    std::fill(w.den, w.den + size, 0.0);
    for (std::int32_t row = s.rows.first; row < s.rows.first + s.rows.count; ++row) {
      if (control.stop_requested()) return;
      const std::int32_t z = g.cz.at[static_cast<std::size_t>(row - g.cz.first)];
      for (std::int32_t y : g.cy.at)
        for (std::int32_t x : g.cx.at) {
          match_group(guide, g, x, y, z, local.members, local.row);
          filter_group(g, noisy, guide, local, w);
        }
      control.advance(1);
    }
  });
  control.check();

  // Each voxel: 0 plus the windows holding it, in slab order, then the ratio.
  parallel_for(box.nz, threads, [&](std::int64_t k, unsigned) {
    const std::int64_t z = box.z + k;
    for (std::ptrdiff_t q = 0; q < slice; ++q) {
      double sum = 0, weight = 0;
      for (const grouped_slab &s : slabs) {
        if (z < s.slices.first || z >= s.slices.first + s.slices.count) continue;
        const std::size_t p = s.offset + static_cast<std::size_t>((z - s.slices.first) * slice + q);
        sum += num[p];
        weight += den[p];
      }
      const double estimate = sum / weight;
      out[k * slice + q] = vst ? params.sigma * vst_inverse(*vst, estimate) : estimate;
    }
  });
  control.finish();
}

}  // namespace

}  // namespace voxbox::detail

std::int64_t voxbox::voldenoise_grouped_margin(const voldenoise_grouped_params &params) {
  // A group reaching the box has its reference up to b - 1 + r before it (r
  // after it), and reads the blocks up to r beyond that.
  return 2 * std::int64_t(params.search_radius) + params.block_size - 1;
}

void voxbox::voldenoise_grouped(const volume_view &volume, const double *pilot,
                                const voldenoise_grouped_params &params, double *out, const control *c) {
  using namespace detail;
  check_grouped_params(params);
  if (!pilot) return grouped_with_first_pass(volume, params, out, c);
  grouped_serve(whole_region(volume), whole_box(volume), pilot, params, out, c);
}

void voxbox::voldenoise_grouped_region(const volume_region &region, const volume_box &box,
                                       const double *pilot_region, const voldenoise_grouped_params &params,
                                       double *out, const control *c) {
  using namespace detail;
  check_grouped_params(params);
  check_grouped_region(region, box, pilot_region, voldenoise_grouped_margin(params));
  grouped_serve(region, box, pilot_region, params, out, c);
}
