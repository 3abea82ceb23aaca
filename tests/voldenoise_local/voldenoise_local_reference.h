// A slow reference of voldenoise_local written straight from its rules: full
// window loops with explicit bounds tests, both distances computed in their
// own pass, the noise map written directly as the centres come, and the slabs
// run one after another. Each slab adds into its own full-volume buffers,
// merged in slab order, which is the rounding the routine's accumulation has.
#ifndef VOXBOX_TESTS_DENOISE_ADAPTIVE_ADAPTIVE_REFERENCE_H
#define VOXBOX_TESTS_DENOISE_ADAPTIVE_ADAPTIVE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/exp.h"
#include "denoise_common/block_kernels.h"
#include "denoise_common/local_maps.h"
#include "voldenoise_local/noise_smoothing.h"
#include "voldenoise_local/rician_bias.h"
#include "denoise_common/slab_accumulators.h"

namespace reference {

using namespace voxbox::detail;

struct volume_shape {
  int nx, ny, nz;
  int count() const { return nx * ny * nz; }
  // x runs fastest, then y, then z: in a 4 x 3 x 2 volume (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21.
  int index(int x, int y, int z) const { return x + nx * (y + ny * z); }
};

inline bool similar(double value_n, double mc, double mn, double vc, double vn, double m) {
  // Written as negated comparisons so that NaN is refused too. Past this line mn and vn are above
  // 0 and can be divided by.
  if (!(value_n > 0) || !(mn > 1e-05) || !(vn > 1e-05)) return false;
  const double r1 = mc / mn, r3 = vc / vn;
  const bool first = 0.95 < r1 && r1 < 1 / 0.95;
  bool second = false;
  // The second test compares the distances of both means from m, and is skipped where its divisor
  // would be 0. With m = 100, mc = 10 and mn = 12, r1 = 0.83 fails the first test but r2 = 90 / 88
  // = 1.02 passes, and the variance ratio then decides.
  if (m - mn != 0) {
    const double r2 = (m - mc) / (m - mn);
    second = 0.95 < r2 && r2 < 1 / 0.95 && 0.5 < r3 && r3 < 1 / 0.5;
  }
  return first || second;
}

// sum and cover belong together: the result is their quotient per voxel. noise takes the smallest
// distance found around a centre.
struct filtered {
  std::vector<double> sum, cover, noise;
};

// noise starts as `noise_start` everywhere (to see which voxels are written).
inline filtered voldenoise_local_filter(const std::vector<double> &vol, const std::vector<double> &mean,
                                        const std::vector<double> &var, double vmax, volume_shape s,
                                        int v, int f, bool rician, double noise_start = 0) {
  filtered out{std::vector<double>(s.count(), 0.0), std::vector<double>(s.count(), 0.0),
               std::vector<double>(s.count(), noise_start)};
  const int side = 2 * f + 1;
  std::vector<double> buffer(side * side * side);
  for (int slab = 0; slab < 8; ++slab) {
    // Full-volume size, because a block near the slab's edge also writes into slices of the
    // neighbouring slabs.
    std::vector<double> sum(s.count(), 0.0), cover(s.count(), 0.0);
    const slab_window b = slab_bounds(slab, 8, s.nz);
    // Centres start at the slab's own first slice, so which slices hold centres depends on the
    // slab split. An empty slab runs no centre and merges zeros.
    for (int z = b.first; z < b.first + b.count; z += 2)
      for (int y = 0; y < s.ny; y += 2)
        for (int x = 0; x < s.nx; x += 2) {
          const int pc = s.index(x, y, z);
          std::fill(buffer.begin(), buffer.end(), 0.0);
          // 1e14 stands for no candidate found yet and is tested for again when the noise is
          // written.
          double total = 0, smallest = 1e14, wmax = 0;
          // Both passes go through this one loop, so they see the same candidates in the same
          // order, which also fixes the rounding of the sums.
          auto each_candidate = [&](auto &&visit) {
            for (int dz = -v; dz <= v; ++dz)
              for (int dy = -v; dy <= v; ++dy)
                for (int dx = -v; dx <= v; ++dx) {
                  const int x2 = x + dx, y2 = y + dy, z2 = z + dz;
                  if (x2 < 0 || y2 < 0 || z2 < 0 || x2 >= s.nx || y2 >= s.ny || z2 >= s.nz) continue;
                  // The centre is left out because its distance to itself is 0 and would become
                  // the smallest. It is added after the search with its own weight.
                  if (dx == 0 && dy == 0 && dz == 0) continue;
                  const int pn = s.index(x2, y2, z2);
                  if (similar(vol[pn], mean[pc], mean[pn], var[pc], var[pn], vmax)) visit(x2, y2, z2);
                }
          };
          if (vol[pc] > 0 && mean[pc] > 1e-05 && var[pc] > 1e-05) {
            each_candidate([&](int x2, int y2, int z2) {
              // The smallest distance comes from the mean-centred form, while the weights below
              // use the plain one, so d / smallest can be well above 1 even for the best
              // candidate.
              const double d = centered_block_distance(vol.data(), mean.data(), x, y, z, x2, y2,
                                                       z2, f, s.nx, s.ny, s.nz);
              if (smallest > d) smallest = d;
            });
            // Guards the division in the weight when a candidate matches exactly.
            if (smallest == 0) smallest = 1;
            if (rician)
              for (int k = -f; k <= f; ++k)
                for (int j = -f; j <= f; ++j)
                  for (int i = -f; i <= f; ++i) {
                    const int xi = x + i, yj = y + j, zk = z + k;
                    if (xi < 0 || yj < 0 || zk < 0 || xi >= s.nx || yj >= s.ny || zk >= s.nz) continue;
                    // Blocks of neighbouring centres overlap and the last centre to write wins, so
                    // the visiting order is part of the result. A centre without candidates writes
                    // 0, and one that fails the test above writes nothing.
                    out.noise[s.index(xi, yj, zk)] = smallest == 1e14 ? 0.0 : smallest;
                  }
            each_candidate([&](int x2, int y2, int z2) {
              const double d = block_distance(vol.data(), x, y, z, x2, y2, z2, f, s.nx, s.ny, s.nz);
              // With smallest = 2, d = 4 weighs exp(-2) = 0.135, d = 6 still weighs exp(-3) =
              // 0.05, and anything larger is dropped.
              const double w = d > 3.0 * smallest ? 0.0 : voxbox::detail::exp_cr(-d / smallest);
              if (wmax < w) wmax = w;
              if (w > 0) {
                add_weighted_block(vol.data(), x2, y2, z2, f, buffer.data(), w, s.nx, s.ny, s.nz,
                                   rician);
                total = total + w;
              }
            });
            // No candidate had any weight, so the centre counts with 1 and total stays above 0.
            if (wmax == 0) wmax = 1;
            // The centre's block gets the largest candidate weight, so it counts as much as the
            // best match but does not outweigh it.
            add_weighted_block(vol.data(), x, y, z, f, buffer.data(), wmax, s.nx, s.ny, s.nz, rician);
            total = total + wmax;
          } else {
            add_weighted_block(vol.data(), x, y, z, f, buffer.data(), 1.0, s.nx, s.ny, s.nz, rician);
            total = 1;
          }
          store_block_average(sum.data(), cover.data(), x, y, z, f, buffer.data(), total, s.nx,
                              s.ny, s.nz);
        }
    // Merges the whole volume, not just the slab's slices, to include what its blocks wrote beyond
    // them.
    for (int p = 0; p < s.count(); ++p) {
      out.sum[p] = out.sum[p] + sum[p];
      out.cover[p] = out.cover[p] + cover[p];
    }
  }
  return out;
}

struct denoised {
  std::vector<double> out, noise;
};

// The whole routine: maps, filter, bias estimation, result; noise the noise
// deviation of every voxel, the square root of the smoothed map where that is
// above 0 and 0 elsewhere (all 0 with the switch off).
inline denoised voldenoise_local_with_noise(const std::vector<double> &vol, volume_shape s, int v,
                                            int f, bool rician) {
  std::vector<double> mean(s.count()), var(s.count());
  double vmax = 0;
  // Has to come first: the variance map reads mean, and the filter needs both maps and vmax.
  local_mean_map(vol.data(), s.nx, s.ny, s.nz, mean.data(), &vmax);
  local_variance_map(vol.data(), mean.data(), s.nx, s.ny, s.nz, var.data());
  filtered r = voldenoise_local_filter(vol, mean, var, vmax, s, v, f, rician);
  denoised d{std::vector<double>(s.count()), std::vector<double>(s.count(), 0.0)};
  if (rician) {
    std::vector<double> smoothed(s.count()), scratch(s.count());
    smooth_noise_map(r.noise.data(), smoothed.data(), scratch.data(), 5, s.nx, s.ny, s.nz);
    // Overwrites r.noise in place, so from here on it holds the bias to subtract and no longer the
    // distances. It needs the finished smoothed map, which is also what the reported deviation is
    // taken from.
    rician_bias_map(r.noise.data(), smoothed.data(), mean.data(), s.nx, s.ny, s.nz);
    for (int p = 0; p < s.count(); ++p)
      if (smoothed[p] > 0) d.noise[p] = std::sqrt(smoothed[p]);
  }
  for (int p = 0; p < s.count(); ++p) {
    // A voxel no block reached keeps its input value, which also avoids 0 / 0.
    if (r.cover[p] == 0) {
      d.out[p] = vol[p];
    } else if (!rician) {
      d.out[p] = r.sum[p] / r.cover[p];
    } else {
      // The bias can exceed the average: 4 - 9 = -5 is raised to 0, so the square root gives 0
      // instead of NaN.
      const double t = r.sum[p] / r.cover[p] - r.noise[p];
      d.out[p] = std::sqrt(t < 0 ? 0.0 : t);
    }
  }
  return d;
}

inline std::vector<double> voldenoise_local(const std::vector<double> &vol, volume_shape s, int v,
                                            int f, bool rician) {
  return voldenoise_local_with_noise(vol, s, v, f, rician).out;
}

}  // namespace reference

#endif
