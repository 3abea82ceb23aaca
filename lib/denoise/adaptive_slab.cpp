#include "denoise/adaptive_slab.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <immintrin.h>

#include "denoise/adaptive_distances.h"
#include "denoise/block_kernels.h"
#include "denoise/centre_noise.h"
#include "denoise/slab_accumulators.h"

namespace {

constexpr double stats_lower_bound = 1e-05;
constexpr double mean_ratio_low = 0.95;
constexpr double mean_ratio_high = 1.0 / 0.95;
constexpr double variance_ratio_low = 0.5;
constexpr double variance_ratio_high = 1.0 / 0.5;
constexpr double cutoff_factor = 3.0;
// Starting value of the smallest centred distance; still there after the
// first pass when no candidate was similar.
constexpr double no_candidate = 100000000000000.0;

// Neighbouring candidates of a window row taken together.
constexpr int lanes = distance_lanes;

struct candidate {
  int32_t x, y, z;
  double distance;  // plain block distance to the centre; in the second pass its weight
};

bool ratio_within(double numerator, double denominator, double low, double high) {
  if (denominator == 0) return false;
  const double r = numerator / denominator;
  return low < r && r < high;
}

inline bool similar(double value_n, double mean_c, double mean_n, double variance_c,
                    double variance_n, double volume_max) {
  if (!(value_n > 0)) return false;
  if (!(mean_n > stats_lower_bound && variance_n > stats_lower_bound)) return false;
  // The variance ratio only accompanies the second mean ratio.
  if (ratio_within(mean_c, mean_n, mean_ratio_low, mean_ratio_high)) return true;
  return ratio_within(volume_max - mean_c, volume_max - mean_n, mean_ratio_low, mean_ratio_high) &&
         ratio_within(variance_c, variance_n, variance_ratio_low, variance_ratio_high);
}

inline double weight(double d, double s) {
  if (d > cutoff_factor * s) return 0;
  return std::exp(-d / s);
}

// The similarity test for four neighbouring candidates at once (values, local
// means and variances from the given addresses on). A ratio whose denominator
// is 0 is infinite or NaN and so fails its bounds here as in similar().
__attribute__((always_inline)) inline void similar_lanes(const double *value_n,
                                                         const double *mean_n,
                                                         const double *variance_n, double mean_c,
                                                         double variance_c, double volume_max,
                                                         bool *flagged) {
  lane_vector value, mean, variance;
  load_lanes(&value, value_n);
  load_lanes(&mean, mean_n);
  load_lanes(&variance, variance_n);
  const lane_vector r1 = mean_c / mean, r2 = (volume_max - mean_c) / (volume_max - mean),
                    r3 = variance_c / variance;
  const auto ok = (value > 0) & (mean > stats_lower_bound) & (variance > stats_lower_bound) &
                  (((mean_ratio_low < r1) & (r1 < mean_ratio_high)) |
                   ((mean_ratio_low < r2) & (r2 < mean_ratio_high) & (variance_ratio_low < r3) &
                    (r3 < variance_ratio_high)));
  for (int l = 0; l < lanes; ++l) flagged[l] = ok[l] != 0;
}

// The same test built for AVX2 (one register per quantity), chosen at run
// time; the ratios and comparisons are the same, so are the answers.
__attribute__((target("avx2"))) void similar_lanes_avx2(const double *value_n,
                                                        const double *mean_n,
                                                        const double *variance_n, double mean_c,
                                                        double variance_c, double volume_max,
                                                        bool *flagged) {
  similar_lanes(value_n, mean_n, variance_n, mean_c, variance_c, volume_max, flagged);
}

// Calls visit(x2, y2, z2, count, flagged) for the similar candidates of
// centre (x, y, z), linear index pc: each row of the window (z offset
// outermost, x innermost) in groups of up to `lanes` neighbours starting at
// x2, flagged[l] telling whether x2 + l is a similar candidate not visited
// before (the centre never is). A short last group moves back to end with the
// row, so it stays full where the row is long enough. Groups without a
// similar candidate are skipped. avx2 picks the AVX2 build of the test.
template <class Visit>
void for_each_similar_group(const adaptive_slab_task &t, int32_t x, int32_t y, int32_t z,
                            std::ptrdiff_t pc, bool avx2, Visit &&visit) {
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const double mean_c = t.mean_map[pc], variance_c = t.variance_map[pc];
  const int32_t x_low = search_low(x, t.v), x_high = search_high(x, t.v, t.nx);
  for (int32_t dz = search_low(z, t.v); dz <= search_high(z, t.v, t.nz); ++dz)
    for (int32_t dy = search_low(y, t.v); dy <= search_high(y, t.v, t.ny); ++dy)
      for (int32_t next = x_low; next <= x_high; next += lanes) {
        const int32_t dx = std::max(x_low, std::min(next, x_high - (lanes - 1)));
        const int count = std::min<int32_t>(lanes, x_high - dx + 1);
        const std::ptrdiff_t pn = pc + dx + nx * dy + plane * dz;
        bool flagged[lanes];
        if (count == lanes) {
          if (avx2)
            similar_lanes_avx2(t.volume + pn, t.mean_map + pn, t.variance_map + pn, mean_c,
                               variance_c, t.volume_max, flagged);
          else
            similar_lanes(t.volume + pn, t.mean_map + pn, t.variance_map + pn, mean_c,
                          variance_c, t.volume_max, flagged);
        } else {
          for (int l = 0; l < count; ++l)
            flagged[l] = similar(t.volume[pn + l], mean_c, t.mean_map[pn + l], variance_c,
                                 t.variance_map[pn + l], t.volume_max);
        }
        bool any = false;
        for (int l = 0; l < count; ++l) {
          // Only candidates not visited before, and never the centre itself.
          flagged[l] = flagged[l] && dx + l >= next && !(dx + l == 0 && dy == 0 && dz == 0);
          any = any || flagged[l];
        }
        if (any) visit(x + dx, y + dy, z + dz, count, flagged);
      }
}

// Takes the weighted candidates of a centre's second pass (weights in place
// of their distances) in visiting order: wmax is raised to each weight, and
// each positive weight adds its block into buffer and itself to total
// (blocks inside the volume inline, for the common half-sizes unrolled).
template <int F>
void add_cached_blocks_of(const adaptive_slab_task &t, const candidate *c, std::size_t n,
                          double *buffer, double &wmax, double &total) {
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const int32_t f = F >= 0 ? F : t.f;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = c[i].distance;
    if (wmax < w) wmax = w;
    if (!(w > 0)) continue;
    if (block_inside(c[i].x, c[i].y, c[i].z, f, t.nx, t.ny, t.nz))
      add_inside_block<F>(t.volume + (c[i].x - f) + nx * (c[i].y - f) + plane * (c[i].z - f), nx,
                          plane, f, buffer, w, t.rician);
    else
      add_weighted_block(t.volume, c[i].x, c[i].y, c[i].z, f, buffer, w, t.nx, t.ny, t.nz,
                         t.rician);
    total = total + w;
  }
}

// add_cached_blocks_of<1> with AVX2: the centre's 27 buffer elements stay in
// nine registers, a block row of three in each (fourth lane unused, never
// loaded from or stored to memory), from the first candidate to the last;
// every element still receives the same operations in the same order. Only
// blocks reaching outside go through memory.
__attribute__((target("avx2"))) void add_cached_blocks_avx2_f1(const adaptive_slab_task &t,
                                                              const candidate *c, std::size_t n,
                                                              double *buffer, double &wmax_out,
                                                              double &total_out) {
  constexpr int rows = 9;
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const __m256i three = _mm256_setr_epi64x(-1, -1, -1, 0);
  const double *volume = t.volume;
  const bool rician = t.rician;
  double wmax = wmax_out, total = total_out;
  std::size_t i = 0;
  while (i < n) {
    __m256d sum[rows];
    for (int r = 0; r < rows; ++r) sum[r] = _mm256_maskload_pd(buffer + 3 * r, three);
    for (; i < n; ++i) {
      const double w = c[i].distance;
      if (!(w > 0)) {
        if (wmax < w) wmax = w;
        continue;
      }
      if (!block_inside(c[i].x, c[i].y, c[i].z, 1, t.nx, t.ny, t.nz)) break;
      if (wmax < w) wmax = w;
      const double *corner = volume + (c[i].x - 1) + nx * (c[i].y - 1) + plane * (c[i].z - 1);
      const __m256d weight = _mm256_set1_pd(w);
      for (int r = 0; r < rows; ++r) {
        const __m256d v = _mm256_maskload_pd(corner + (r / 3) * plane + (r % 3) * nx, three);
        sum[r] = _mm256_add_pd(sum[r], _mm256_mul_pd(rician ? _mm256_mul_pd(v, v) : v, weight));
      }
      total = total + w;
    }
    for (int r = 0; r < rows; ++r) _mm256_maskstore_pd(buffer + 3 * r, three, sum[r]);
    if (i < n) {
      // A positive weight whose block reaches outside.
      const double w = c[i].distance;
      if (wmax < w) wmax = w;
      add_weighted_block(t.volume, c[i].x, c[i].y, c[i].z, 1, buffer, w, t.nx, t.ny, t.nz,
                         t.rician);
      total = total + w;
      ++i;
    }
  }
  wmax_out = wmax;
  total_out = total;
}

void add_cached_blocks(const adaptive_slab_task &t, const candidate *c, std::size_t n,
                       double *buffer, double &wmax, double &total, bool avx2) {
  switch (t.f) {
    case 1:
      if (avx2) return add_cached_blocks_avx2_f1(t, c, n, buffer, wmax, total);
      return add_cached_blocks_of<1>(t, c, n, buffer, wmax, total);
    case 2: return add_cached_blocks_of<2>(t, c, n, buffer, wmax, total);
    default: return add_cached_blocks_of<-1>(t, c, n, buffer, wmax, total);
  }
}

}  // namespace

bool adaptive_candidate_similar(double value_n, double mean_c, double mean_n, double variance_c,
                                double variance_n, double volume_max) {
  return similar(value_n, mean_c, mean_n, variance_c, variance_n, volume_max);
}

double adaptive_weight(double d, double s) { return weight(d, s); }

void adaptive_denoise_slab(const adaptive_slab_task *task) {
  const adaptive_slab_task &t = *task;
  const int32_t nx = t.nx, ny = t.ny, nz = t.nz, f = t.f;
  const slab_window window = slab_reach(t.first_slice, t.end_slice, f, nz);
  if (window.count == 0) return;
  const std::size_t side = static_cast<std::size_t>(2 * f + 1);
  std::vector<double> buffer(side * side * side);
  // No window holds more candidates than its clipped extents allow.
  auto span = [](int32_t v, int32_t n) { return std::min<std::size_t>(2 * std::size_t(v) + 1, n); };
  std::vector<candidate> cache(
      std::min(t.candidate_cache ? t.candidate_cache : adaptive_candidate_cache,
               span(t.v, nx) * span(t.v, ny) * span(t.v, nz)));
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  const bool avx2 = !t.without_avx2 && __builtin_cpu_supports("avx2");
  const group_distances_fn group = group_distances_for(f, avx2);
  centre_block centre{std::vector<double>(buffer.size()), std::vector<double>(buffer.size())};

  for (int32_t z = t.first_slice; z < t.end_slice; z += 2)
    for (int32_t y = 0; y < ny; y += 2)
      for (int32_t x = 0; x < nx; x += 2) {
        const std::ptrdiff_t pc = x + static_cast<std::ptrdiff_t>(nx) * y + plane * z;
        std::fill(buffer.begin(), buffer.end(), 0.0);
        double total = 1;
        if (t.volume[pc] > 0 && t.mean_map[pc] > stats_lower_bound &&
            t.variance_map[pc] > stats_lower_bound) {
          // First pass: the smallest centred distance sets the strength
          // (a minimum, whatever order the distances come in). Each similar
          // candidate takes the next cache slot in visiting order; groups of
          // four whose blocks lie inside are measured at once, the others
          // wait for three more of their kind.
          gather_centre_block(t, x, y, z, centre);
          double s = no_candidate;
          std::size_t n = 0;
          auto settle = [&](int32_t x2, int32_t y2, int32_t z2, std::size_t slot, double plain,
                            double centred) {
            if (s > centred) s = centred;
            if (slot < cache.size()) cache[slot] = candidate{x2, y2, z2, plain};
          };
          int32_t xs[lanes], ys[lanes], zs[lanes];
          std::size_t slots[lanes];
          int waiting = 0;
          auto settle_outside = [&] {
            double plain[lanes], centred[lanes];
            mirrored_distances(t, centre, xs, ys, zs, waiting, plain, centred);
            for (int l = 0; l < waiting; ++l)
              settle(xs[l], ys[l], zs[l], slots[l], plain[l], centred[l]);
            waiting = 0;
          };
          for_each_similar_group(t, x, y, z, pc, avx2, [&](int32_t x2, int32_t y2, int32_t z2,
                                                           int count, const bool *flagged) {
            if (count == lanes && block_inside(x2, y2, z2, f, nx, ny, nz) &&
                block_inside(x2 + lanes - 1, y2, z2, f, nx, ny, nz)) {
              double plain[lanes], centred[lanes];
              group(t, centre, x2, y2, z2, plain, centred);
              for (int l = 0; l < count; ++l)
                if (flagged[l]) settle(x2 + l, y2, z2, n++, plain[l], centred[l]);
              return;
            }
            for (int l = 0; l < count; ++l) {
              if (!flagged[l]) continue;
              xs[waiting] = x2 + l;
              ys[waiting] = y2;
              zs[waiting] = z2;
              slots[waiting++] = n++;
              if (waiting == lanes) settle_outside();
            }
          });
          if (waiting > 0) settle_outside();
          if (s == 0) s = 1;
          if (t.rician)
            t.centre_noise[centre_noise_index(x, y, z, nx, ny)] = s == no_candidate ? 0.0 : s;

          // Second pass over the same candidates in the same order:
          // candidates beyond 3s weigh 0 and cost no addition.
          double wmax = 0;
          total = 0;
          if (n <= cache.size()) {
            // Every weight first (each cached distance becomes its weight),
            // then the blocks: the exponentials then do not wait on the
            // block additions, and each element still receives its
            // candidates in visiting order.
            for (std::size_t i = 0; i < n; ++i) cache[i].distance = weight(cache[i].distance, s);
            add_cached_blocks(t, cache.data(), n, buffer.data(), wmax, total, avx2);
          } else {
            std::size_t i = 0;
            for_each_similar_group(t, x, y, z, pc, avx2, [&](int32_t x2, int32_t y2, int32_t z2,
                                                             int count, const bool *flagged) {
              for (int l = 0; l < count; ++l) {
                if (!flagged[l]) continue;
                const double d = i < cache.size() ? cache[i].distance
                                                  : block_distance(t.volume, x, y, z, x2 + l, y2,
                                                                   z2, f, nx, ny, nz);
                ++i;
                const candidate weighted{x2 + l, y2, z2, weight(d, s)};
                add_cached_blocks(t, &weighted, 1, buffer.data(), wmax, total, avx2);
              }
            });
          }
          if (wmax == 0) wmax = 1;
          add_weighted_block(t.volume, x, y, z, f, buffer.data(), wmax, nx, ny, nz, t.rician);
          total = total + wmax;
        } else {
          // Background or flat: the block is stored as it is.
          add_weighted_block(t.volume, x, y, z, f, buffer.data(), 1.0, nx, ny, nz, t.rician);
        }
        store_block_average(t.estimate_sum, t.cover_count, x, y, z - window.first, f,
                            buffer.data(), total, nx, ny, window.count);
      }
}
