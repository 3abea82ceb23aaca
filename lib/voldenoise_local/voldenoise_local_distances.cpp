/*
 * Computes the mean squared differences between a centre's block and candidate blocks, on plain
 * values and on values minus their local means. The centre's block is gathered first, once, and
 * both distance kernels then read it by element number. Candidates whose blocks lie inside the
 * volume suit the group kernel picked for the processor; mirrored_distances accepts candidates
 * anywhere.
 */
#include "voldenoise_local/voldenoise_local_distances.h"

#include "core/cpu.h"
#include "voldenoise_local/group_distances.h"

namespace voxbox::detail {

void gather_centre_block(const voldenoise_local_slab_task &t, int32_t x, int32_t y, int32_t z,
                         const centre_block &c) {
  const int32_t f = t.f;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  std::size_t e = 0;
  // x runs fastest, then y, then z: with f = 1, e = 0 is offset (-1, -1, -1) and e = 13 is the
  // centre voxel. The kernels look up c.plain[e] and c.centred[e], so their element order must
  // match this one.
  for (int32_t k = -f; k <= f; ++k)
    for (int32_t j = -f; j <= f; ++j)
      for (int32_t i = -f; i <= f; ++i, ++e) {
        const std::ptrdiff_t a = mirror_index(x + i, t.nx) + nx * mirror_index(y + j, t.ny) +
                                 plane * mirror_index(z + k, t.nz);
        c.plain[e] = t.volume[a];
        c.centred[e] = t.volume[a] - t.mean_map[a];
      }
}

group_distances_fn group_distances_plain(int32_t f) { return group_distances_for(f); }

group_distances_fn pick_group_distances(int32_t f) {
#if defined(__x86_64__)
  if (cpu::has_avx2()) return group_distances_avx2(f);
#endif
  return group_distances_plain(f);
}

namespace {

// A candidate's lane holds its own sums; the lanes only run side by side to
// hide the latency of the additions. Unused lanes repeat the first candidate.
template <int F>
void mirrored_distances_of(const voldenoise_local_slab_task &t, const centre_block &c, const int32_t *xs,
                           const int32_t *ys, const int32_t *zs, int count, double *plain,
                           double *centred) {
  constexpr int lanes = candidate_lanes;
  const double *vol = t.volume, *mean = t.mean_map;
  int32_t x[lanes], y[lanes], z[lanes];
  for (int l = 0; l < lanes; ++l) {
    // With count = 2 the lanes hold candidates 0, 1, 0, 0, which keeps every index valid. This
    // needs count to be at least 1.
    const int m = l < count ? l : 0;
    x[l] = xs[m];
    y[l] = ys[m];
    z[l] = zs[m];
  }
  double sum_plain[lanes] = {0, 0, 0, 0}, sum_centred[lanes] = {0, 0, 0, 0};
  for_each_mirrored_element<F, lanes>(
      x, y, z, t.f, t.nx, t.ny, t.nz, [&](std::size_t e, const std::ptrdiff_t *b) {
        for (int l = 0; l < lanes; ++l) {
          add_squared_difference(sum_plain[l], c.plain[e], vol[b[l]]);
          add_squared_difference(sum_centred[l], c.centred[e], vol[b[l]] - mean[b[l]]);
        }
      });
  const double size = block_element_count(half_size<F>(t.f));
  // Only the first count results are written, so the callers' arrays need no room for the repeated
  // lanes.
  for (int l = 0; l < count; ++l) {
    plain[l] = sum_plain[l] / size;
    centred[l] = sum_centred[l] / size;
  }
}

}  // namespace

void mirrored_distances(const voldenoise_local_slab_task &t, const centre_block &c, const int32_t *xs,
                        const int32_t *ys, const int32_t *zs, int count, double *plain,
                        double *centred) {
  with_half_size(t.f, [&](auto F) {
    mirrored_distances_of<decltype(F)::value>(t, c, xs, ys, zs, count, plain, centred);
  });
}

}  // namespace voxbox::detail
