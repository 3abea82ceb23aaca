/*
 * Builds a group by exhaustive search: each candidate corner in the clipped window is scored
 * against the reference block, one row of x corners at a time, and a partial sort then brings the
 * closest to the front. Both vectors are overwritten, so concurrent calls need their own pair.
 */
#include "voldenoise_grouped/group_match.h"

#include <algorithm>
#include <cstddef>

namespace voxbox::detail {

void match_group(const double *pilot, const grouped_geometry &g, std::int32_t x, std::int32_t y,
                 std::int32_t z, std::vector<group_member> &members, std::vector<double> &row) {
  const std::ptrdiff_t sy = g.sy, sz = g.sz;
  const std::int64_t reference = g.index(x, y, z);
  const double *ref = pilot + reference;
  members.clear();
  // Placed first and left out of the sort below, so the reference stays a member even when other
  // blocks also have distance 0 and lower corners.
  members.push_back({0.0, reference});
  const axis_range wx = window_range(x, g.radius, g.nx, g.bx), wy = window_range(y, g.radius, g.ny, g.by),
                   wz = window_range(z, g.radius, g.nz, g.bz);
  // A row of candidates (one cy, cz) at once: each candidate's sum in the
  // block's order, the candidates independent of one another.
  const std::int32_t count = wx.last - wx.first + 1;
  row.resize(static_cast<std::size_t>(count));
  for (std::int32_t cz = wz.first; cz <= wz.last; ++cz)
    for (std::int32_t cy = wy.first; cy <= wy.last; ++cy) {
      const std::int64_t first = g.index(wx.first, cy, cz);
      double *d = row.data();
      std::fill(d, d + count, 0.0);
      for (std::int32_t k = 0; k < g.bz; ++k)
        for (std::int32_t j = 0; j < g.by; ++j)
          for (std::int32_t i = 0; i < g.bx; ++i) {
            const std::ptrdiff_t o = k * sz + j * sy + i;
            const double r = ref[o];
            const double *cand = pilot + first + o;
            for (std::int32_t t = 0; t < count; ++t) {
              const double diff = cand[t] - r;
              d[t] += diff * diff;
            }
          }
      for (std::int32_t t = 0; t < count; ++t)
        if (first + t != reference) members.push_back({d[t], first + t});
    }
  // At least 1, since the reference is already in and group_size is at least 1, so begin() + 1
  // never passes begin() + keep.
  const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(g.group_size), members.size());
  std::partial_sort(members.begin() + 1, members.begin() + keep, members.end(),
                    [](const group_member &a, const group_member &b) {
                      // Distinct corners make this a total order, so the result does not hang on
                      // how partial_sort, which is not stable, treats equal distances.
                      return a.distance < b.distance || (a.distance == b.distance && a.corner < b.corner);
                    });
  members.resize(keep);
}

}  // namespace voxbox::detail
