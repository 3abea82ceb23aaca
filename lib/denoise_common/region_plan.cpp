/*
 * Works out which block centres have to be filtered for a box and moves them into region
 * coordinates. In x and y this gives one range each, aligned to even whole-volume coordinates; in
 * z the whole volume's slabs are clipped one by one, because their centres step from each slab's
 * own first slice, which may be odd. The x and y ranges are then copied into the shared slab task,
 * while the slabs stay in the plan.
 */
#include "denoise_common/region_plan.h"

#include <algorithm>

#include "denoise_common/slab_task.h"

namespace voxbox::detail {

namespace {

// Centres along one axis: whole-volume coordinates even and within reach of
// the box, in region coordinates (region origins are even: parity holds).
void centre_range(int32_t origin, int32_t box_first, int32_t box_count, int32_t whole,
                  int32_t reach, int32_t *first, int32_t *end) {
  // For box 10..14, reach 3, whole 100 and origin 6, lo is 7 and rounds up to 8, and hi is 18:
  // first 2 and end 12, the whole-volume centres 8 to 16.
  const int64_t lo = std::max<int64_t>(0, int64_t{box_first} - reach);
  const int64_t hi = std::min<int64_t>(whole, int64_t{box_first} + box_count + reach);
  *first = static_cast<int32_t>(lo + (lo & 1) - origin);
  *end = static_cast<int32_t>(hi - origin);
}

}  // namespace

region_plan plan_region(const voxbox::volume_region &region, const voxbox::volume_box &box,
                        int32_t reach) {
  region_plan plan{};
  centre_range(region.x, box.x, box.nx, region.whole_nx, reach, &plan.x_first, &plan.x_end);
  centre_range(region.y, box.y, box.ny, region.whole_ny, reach, &plan.y_first, &plan.y_end);
  const int64_t lo = std::max<int64_t>(0, int64_t{box.z} - reach);
  const int64_t hi = std::min<int64_t>(region.whole_nz, int64_t{box.z} + box.nz + reach);
  for (const slab_window b : slab_list(slab_count(region.whole_nz), region.whole_nz)) {
    // The slab's centres are b.first, b.first + 2, ..: the first at or after lo.
    const int64_t first = std::max<int64_t>(b.first, lo + ((lo - b.first) & 1));
    const int64_t end = std::min<int64_t>(int64_t{b.first} + b.count, hi);
    // Clipping can leave a slab without centres: for slices 12..13 and lo 13, first moves to 14,
    // which equals end, and the slab is dropped.
    if (first < end)
      plan.slabs.push_back({static_cast<int32_t>(first - region.z),
                            static_cast<int32_t>(end - first)});
  }
  return plan;
}

slab_task plan_slab_task(const region_plan &plan, const voxbox::volume_view &volume,
                         const double *mean_map, const double *variance_map, int32_t v, int32_t f,
                         bool rician, call_control *control) {
  // Zeroed first, so the slices and accumulator pointers stay 0 and null until a slab's own copy
  // receives them.
  slab_task t{};
  t.nx = volume.nx;
  t.ny = volume.ny;
  t.nz = volume.nz;
  t.volume = volume.data;
  t.mean_map = mean_map;
  t.variance_map = variance_map;
  t.v = v;
  t.f = f;
  t.rician = rician;
  t.x_first = plan.x_first;
  t.x_end = plan.x_end;
  t.y_first = plan.y_first;
  t.y_end = plan.y_end;
  t.control = control;
  return t;
}

// With reach 1, v 3 and f 1 the margin is 5 for stats_reach 0, but 6 for stats_reach 1, where the
// statistics reach past the blocks.
int64_t region_halo(int32_t reach, int32_t v, int32_t f, int32_t stats_reach) {
  return int64_t{reach} + v + std::max(f, stats_reach + 1);
}

voxbox::volume_region whole_region(const voxbox::volume_view &volume) {
  return {volume, 0, 0, 0, volume.nx, volume.ny, volume.nz};
}

voxbox::volume_box whole_box(const voxbox::volume_view &volume) {
  return {0, 0, 0, volume.nx, volume.ny, volume.nz};
}

}  // namespace voxbox::detail
