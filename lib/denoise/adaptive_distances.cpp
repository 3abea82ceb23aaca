#include "denoise/adaptive_distances.h"

#include "denoise/block_kernels.h"

namespace {

inline std::ptrdiff_t corner(int32_t x, int32_t y, int32_t z, int32_t f, int32_t nx, int32_t ny) {
  return (x - f) + static_cast<std::ptrdiff_t>(nx) * ((y - f) + static_cast<std::ptrdiff_t>(ny) * (z - f));
}

// Each lane keeps two running sums in the order of block_distance and
// centered_block_distance, so the bits are theirs; the lanes only run side by
// side on neighbouring voxels. F >= 0 fixes the half-size so that the loops
// unroll.
template <int F>
__attribute__((always_inline)) inline void group_distances_body(const adaptive_slab_task &t,
                                                                const centre_block &c, int32_t x2,
                                                                int32_t y2, int32_t z2,
                                                                double *plain, double *centred) {
  const int32_t f = F >= 0 ? F : t.f;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const std::ptrdiff_t b0 = corner(x2, y2, z2, f, t.nx, t.ny);
  lane_vector sum_plain = {0, 0, 0, 0}, sum_centred = {0, 0, 0, 0};
  std::size_t e = 0;
  for (int32_t k = 0; k <= 2 * f; ++k)
    for (int32_t j = 0; j <= 2 * f; ++j) {
      const double *row_plain = t.volume + b0 + k * plane + j * nx;
      const double *row_mean = t.mean_map + b0 + k * plane + j * nx;
      for (int32_t i = 0; i <= 2 * f; ++i, ++e) {
        lane_vector vb, mb;
        load_lanes(&vb, row_plain + i);
        load_lanes(&mb, row_mean + i);
        const lane_vector dp = c.plain[e] - vb;
        sum_plain = sum_plain + dp * dp;
        const lane_vector dc = c.centred[e] - (vb - mb);
        sum_centred = sum_centred + dc * dc;
      }
    }
  const int32_t w = 2 * f + 1;
  const double size = static_cast<double>(w * w * w);
  for (int l = 0; l < distance_lanes; ++l) {
    plain[l] = sum_plain[l] / size;
    centred[l] = sum_centred[l] / size;
  }
}

template <int F>
void group_distances_generic(const adaptive_slab_task &t, const centre_block &c, int32_t x2,
                             int32_t y2, int32_t z2, double *plain, double *centred) {
  group_distances_body<F>(t, c, x2, y2, z2, plain, centred);
}

// The same code for CPUs with AVX2, chosen at run time. Fused multiply-add is
// not enabled here (and contraction is off), so the bits do not change.
template <int F>
__attribute__((target("avx2"))) void group_distances_avx2(const adaptive_slab_task &t,
                                                         const centre_block &c, int32_t x2,
                                                         int32_t y2, int32_t z2, double *plain,
                                                         double *centred) {
  group_distances_body<F>(t, c, x2, y2, z2, plain, centred);
}

}  // namespace

void gather_centre_block(const adaptive_slab_task &t, int32_t x, int32_t y, int32_t z,
                         centre_block &c) {
  const int32_t f = t.f;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  std::size_t e = 0;
  for (int32_t k = -f; k <= f; ++k)
    for (int32_t j = -f; j <= f; ++j)
      for (int32_t i = -f; i <= f; ++i, ++e) {
        const std::ptrdiff_t a = mirror_index(x + i, t.nx) + nx * mirror_index(y + j, t.ny) +
                                 plane * mirror_index(z + k, t.nz);
        c.plain[e] = t.volume[a];
        c.centred[e] = t.volume[a] - t.mean_map[a];
      }
}

group_distances_fn group_distances_for(int32_t f, bool avx2) {
  switch (f) {
    case 1: return avx2 ? group_distances_avx2<1> : group_distances_generic<1>;
    case 2: return avx2 ? group_distances_avx2<2> : group_distances_generic<2>;
    default: return avx2 ? group_distances_avx2<-1> : group_distances_generic<-1>;
  }
}

namespace {

// A candidate's lane holds its own sums; the lanes only run side by side to
// hide the latency of the additions. Unused lanes repeat the first candidate.
// For F >= 0 the mirrored x coordinates of each lane's block are looked up
// once per candidate rather than once per row.
template <int F>
void mirrored_distances_of(const adaptive_slab_task &t, const centre_block &c, const int32_t *xs,
                           const int32_t *ys, const int32_t *zs, int count, double *plain,
                           double *centred) {
  constexpr int lanes = distance_lanes;
  const int32_t f = F >= 0 ? F : t.f;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const double *vol = t.volume, *mean = t.mean_map;
  int32_t x[lanes], y[lanes], z[lanes];
  for (int l = 0; l < lanes; ++l) {
    const int m = l < count ? l : 0;
    x[l] = xs[m];
    y[l] = ys[m];
    z[l] = zs[m];
  }
  constexpr int table = F >= 0 ? 2 * F + 1 : 1;
  int32_t mirrored_x[lanes][table];
  if (F >= 0)
    for (int l = 0; l < lanes; ++l)
      for (int32_t i = -f; i <= f; ++i) mirrored_x[l][i + f] = mirror_index(x[l] + i, t.nx);
  double sum_plain[lanes] = {0, 0, 0, 0}, sum_centred[lanes] = {0, 0, 0, 0};
  std::size_t e = 0;
  for (int32_t k = -f; k <= f; ++k)
    for (int32_t j = -f; j <= f; ++j) {
      std::ptrdiff_t row[lanes];
      for (int l = 0; l < lanes; ++l)
        row[l] = plane * mirror_index(z[l] + k, t.nz) + nx * mirror_index(y[l] + j, t.ny);
      for (int32_t i = -f; i <= f; ++i, ++e)
        for (int l = 0; l < lanes; ++l) {
          const std::ptrdiff_t b =
              row[l] + (F >= 0 ? mirrored_x[l][i + f] : mirror_index(x[l] + i, t.nx));
          const double dp = c.plain[e] - vol[b];
          sum_plain[l] = sum_plain[l] + dp * dp;
          const double dc = c.centred[e] - (vol[b] - mean[b]);
          sum_centred[l] = sum_centred[l] + dc * dc;
        }
    }
  const int32_t w = 2 * f + 1;
  const double size = static_cast<double>(w * w * w);
  for (int l = 0; l < count; ++l) {
    plain[l] = sum_plain[l] / size;
    centred[l] = sum_centred[l] / size;
  }
}

}  // namespace

void mirrored_distances(const adaptive_slab_task &t, const centre_block &c, const int32_t *xs,
                        const int32_t *ys, const int32_t *zs, int count, double *plain,
                        double *centred) {
  switch (t.f) {
    case 1: return mirrored_distances_of<1>(t, c, xs, ys, zs, count, plain, centred);
    case 2: return mirrored_distances_of<2>(t, c, xs, ys, zs, count, plain, centred);
    default: return mirrored_distances_of<-1>(t, c, xs, ys, zs, count, plain, centred);
  }
}
