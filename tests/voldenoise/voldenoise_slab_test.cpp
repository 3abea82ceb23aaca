// voldenoise through the library: the whole call against a plain reference,
// the worker on hand-set maps, and two calls at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/cpu.h"
#include "core/exp.h"
#include "voldenoise/voldenoise_serve.h"
#include "voldenoise/voldenoise_slab.h"
#include "denoise_common/block_kernels.h"
#include "denoise_common/local_maps.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_workers.h"
#include "voxbox/denoise.h"

using namespace voxbox::detail;  // the internals under test

namespace {

struct volume_case {
  int32_t nx, ny, nz;
  std::vector<double> values;
  voxbox::volume_view view() const { return {values.data(), nx, ny, nz}; }
};

// Smooth structure plus deterministic noise, positive, so most centres search.
volume_case noisy_volume(int32_t nx, int32_t ny, int32_t nz, uint32_t seed) {
  volume_case c{nx, ny, nz, std::vector<double>(static_cast<std::size_t>(nx) * ny * nz)};
  uint32_t s = seed;
  for (std::size_t p = 0; p < c.values.size(); ++p) {
    s = s * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 4;
    const int32_t x = p % nx;
    c.values[p] = (x < nx / 2 ? 40 : 70) + noise;
  }
  return c;
}

std::vector<double> library_denoise(const volume_case &c, const voxbox::voldenoise_params &p,
                                    unsigned threads = 0) {
  std::vector<double> out(c.values.size());
  voldenoise_serve(c.view(), p, out.data(), {threads});
  return out;
}

// The routine written out plainly: full search windows with outside
// candidates skipped, each slab into its own full-size accumulators, merged
// in slab order, then the estimate.
std::vector<double> reference_denoise(const volume_case &c, int32_t v, int32_t f, double h,
                                      bool rician) {
  const int32_t nx = c.nx, ny = c.ny, nz = c.nz;
  const std::size_t n = c.values.size();
  const double *vol = c.values.data();
  std::vector<double> mean(n), variance(n);
  local_mean_map(vol, nx, ny, nz, mean.data());
  local_variance_map(vol, mean.data(), nx, ny, nz, variance.data());
  const int32_t slabs = std::min(nz, int32_t{8});
  std::vector<double> total_sum(n, 0.0), total_cover(n, 0.0);
  const int32_t w = 2 * f + 1;
  std::vector<double> buffer(w * w * w);
  for (int32_t s = 0; s < slabs; ++s) {
    std::vector<double> sum(n, 0.0), cover(n, 0.0);
    for (int32_t z = s * nz / slabs; z < (s + 1) * nz / slabs; z += 2)
      for (int32_t y = 0; y < ny; y += 2)
        for (int32_t x = 0; x < nx; x += 2) {
          const int32_t pc = x + nx * (y + ny * z);
          std::fill(buffer.begin(), buffer.end(), 0.0);
          double W = 0;
          if (mean[pc] > 1e-05 && variance[pc] > 1e-05) {
            double wmax = 0;
            for (int32_t dz = -v; dz <= v; ++dz)
              for (int32_t dy = -v; dy <= v; ++dy)
                for (int32_t dx = -v; dx <= v; ++dx) {
                  if (dx == 0 && dy == 0 && dz == 0) continue;
                  const int32_t x2 = x + dx, y2 = y + dy, z2 = z + dz;
                  if (x2 < 0 || y2 < 0 || z2 < 0 || x2 >= nx || y2 >= ny || z2 >= nz) continue;
                  const int32_t pn = x2 + nx * (y2 + ny * z2);
                  if (!(mean[pn] > 1e-05 && variance[pn] > 1e-05)) continue;
                  if (!(0.95 < mean[pc] / mean[pn] && mean[pc] / mean[pn] < 1 / 0.95)) continue;
                  if (!(0.5 < variance[pc] / variance[pn] && variance[pc] / variance[pn] < 1 / 0.5))
                    continue;
                  const double d = block_distance(vol, x, y, z, x2, y2, z2, f, nx, ny, nz);
                  const double wt = voxbox::detail::exp_cr(-d / (h * h));
                  if (wmax < wt) wmax = wt;
                  add_weighted_block(vol, x2, y2, z2, f, buffer.data(), wt, nx, ny, nz, rician);
                  W = W + wt;
                }
            if (wmax == 0) wmax = 1;
            add_weighted_block(vol, x, y, z, f, buffer.data(), wmax, nx, ny, nz, rician);
            W = W + wmax;
          } else {
            add_weighted_block(vol, x, y, z, f, buffer.data(), 1, nx, ny, nz, rician);
            W = 1;
          }
          if (W == 0) continue;
          for (int32_t k = -f; k <= f; ++k)
            for (int32_t j = -f; j <= f; ++j)
              for (int32_t i = -f; i <= f; ++i) {
                const int32_t xi = x + i, yj = y + j, zk = z + k;
                if (xi < 0 || yj < 0 || zk < 0 || xi >= nx || yj >= ny || zk >= nz) continue;
                const int32_t p = xi + nx * (yj + ny * zk);
                const double a = buffer[(i + f) + w * ((j + f) + w * (k + f))] / W;
                const double t = a - 2.0 * h * h;
                sum[p] = sum[p] + (!rician ? a : t > 0 ? std::sqrt(t) : 0.0);
                cover[p] = cover[p] + 1;
              }
        }
    for (std::size_t p = 0; p < n; ++p) {
      total_sum[p] = total_sum[p] + sum[p];
      total_cover[p] = total_cover[p] + cover[p];
    }
  }
  std::vector<double> out(n);
  for (std::size_t p = 0; p < n; ++p)
    out[p] = total_cover[p] == 0 ? vol[p] : total_sum[p] / total_cover[p];
  return out;
}

struct worker_result {
  std::vector<double> sum, cover;
};

// The worker over every slab on the given maps, merged.
worker_result run_worker(const std::vector<double> &vol, const std::vector<double> &mean,
                         const std::vector<double> &variance, int32_t nx, int32_t ny, int32_t nz,
                         int32_t v, int32_t f, double h, int32_t slabs) {
  voldenoise_slab_task t{};
  t.nx = nx;
  t.ny = ny;
  t.nz = nz;
  t.volume = vol.data();
  t.mean_map = mean.data();
  t.variance_map = variance.data();
  t.v = v;
  t.f = f;
  t.h = h;
  slab_accumulators acc;
  run_slabs<voldenoise_centres>(t, slab_list(slabs, nz), acc, 0);
  worker_result r{std::vector<double>(vol.size()), std::vector<double>(vol.size())};
  merge_slab_accumulators(acc, r.sum.data(), r.cover.data());
  return r;
}

worker_result run_worker_on(const volume_case &c, int32_t v, int32_t f, double h, int32_t slabs) {
  std::vector<double> mean(c.values.size()), variance(c.values.size());
  local_mean_map(c.values.data(), c.nx, c.ny, c.nz, mean.data());
  local_variance_map(c.values.data(), mean.data(), c.nx, c.ny, c.nz, variance.data());
  return run_worker(c.values, mean, variance, c.nx, c.ny, c.nz, v, f, h, slabs);
}

}  // namespace

// Also with the plain paths forced where the processor has wider ones.
TEST(Voldenoise, MatchesThePlainReferenceBitForBitAndEveryRunAlike) {
  struct row {
    int32_t nx, ny, nz, v, f;
    double h;
    bool rician;
  };
  const row rows[] = {
      {9, 8, 10, 2, 1, 2.0, false},  {9, 8, 10, 2, 1, 2.0, true}, {7, 6, 5, 3, 2, 1.5, false},
      {6, 7, 16, 1, 0, 1.0, false},  {5, 4, 3, 2, 3, 2.0, true},  {8, 8, 1, 2, 1, 3.0, false},
      {30, 13, 8, 6, 0, 2.0, false},  // more candidates than one chunk
  };
  for (const row &r : rows) {
    const volume_case c = noisy_volume(r.nx, r.ny, r.nz, 17 + r.nz);
    const voxbox::voldenoise_params p{r.v, r.f, r.h, r.rician};
    const std::vector<double> want = reference_denoise(c, r.v, r.f, r.h, r.rician);
    for (bool plain : {false, true}) {
      voxbox::detail::cpu::force_plain(plain);
      std::vector<double> got(c.values.size());
      voxbox::voldenoise(c.view(), p, got.data());
      EXPECT_EQ(got, want) << r.nx << "x" << r.ny << "x" << r.nz << (plain ? " plain" : "");
      for (unsigned threads : {1u, 3u, 17u}) EXPECT_EQ(library_denoise(c, p, threads), want) << threads;
      for (int run = 0; run < 3; ++run) EXPECT_EQ(library_denoise(c, p), want);
    }
    voxbox::detail::cpu::force_plain(false);
  }
}

TEST(Voldenoise, TwoCallsAtOnceEachGiveTheirOwnBits) {
  const volume_case a = noisy_volume(12, 11, 10, 3), b = noisy_volume(9, 13, 7, 4);
  const voxbox::voldenoise_params pa{2, 1, 2.0, false}, pb{3, 2, 1.5, true};
  const std::vector<double> want_a = library_denoise(a, pa), want_b = library_denoise(b, pb);
  std::vector<double> got_a(a.values.size()), got_b(b.values.size());
  std::thread ta([&] { voxbox::voldenoise(a.view(), pa, got_a.data()); });
  std::thread tb([&] { voxbox::voldenoise(b.view(), pb, got_b.data()); });
  ta.join();
  tb.join();
  EXPECT_EQ(got_a, want_a);
  EXPECT_EQ(got_b, want_b);
}

TEST(Voldenoise, EmptyVolumeWritesNothing) {
  double out = -1;
  voxbox::voldenoise({nullptr, 0, 4, 4}, {1, 1, 1.0, false}, &out);
  EXPECT_EQ(out, -1);
}

TEST(BlockwiseSlab, CentreSlicesFollowTheSlabs) {
  // The slices holding block centres, seen through the cover counts of f = 0.
  struct row {
    int32_t nz;
    std::set<int32_t> centres;
  };
  const row rows[] = {
      {5, {0, 1, 2, 3, 4}},
      {10, {0, 1, 2, 3, 5, 6, 7, 8}},
      {16, {0, 2, 4, 6, 8, 10, 12, 14}},
  };
  for (const row &r : rows) {
    const volume_case c{4, 4, r.nz, std::vector<double>(16 * r.nz, 1.0)};
    const worker_result w = run_worker_on(c, 0, 0, 1.0, slab_count(r.nz));
    std::set<int32_t> slices;
    for (int32_t z = 0; z < r.nz; ++z)
      if (w.cover[16 * z] > 0) slices.insert(z);
    EXPECT_EQ(slices, r.centres) << r.nz;
  }
}

TEST(BlockwiseSlab, EightSlabsOverFewerSlicesGiveTheSameSums) {
  // slab_count takes one slab per slice below eight slices; eight slabs, some
  // of them empty, would give the same bits.
  for (int32_t nz : {1, 3, 5, 7}) {
    const volume_case c = noisy_volume(7, 6, nz, 40 + nz);
    const worker_result eight = run_worker_on(c, 2, 1, 2.0, 8);
    const worker_result fewer = run_worker_on(c, 2, 1, 2.0, slab_count(nz));
    EXPECT_EQ(fewer.sum, eight.sum) << nz;
    EXPECT_EQ(fewer.cover, eight.cover) << nz;
  }
}

TEST(BlockwiseSlab, MeanRatioOfExactlyPointNineFiveIsNotCompared) {
  // Two voxels of a 2x1x1 row with local means in ratio 0.95 exactly would
  // need a contrived volume; instead set the maps directly.
  const std::vector<double> vol = {19, 20, 19, 20};
  // Means 19 and 20: 19/20 = 0.95 exactly in double.
  const std::vector<double> mean = {19, 20, 19, 20};
  const std::vector<double> mean_in = {19, 19.5, 19, 19.5};
  const std::vector<double> variance(4, 1.0);
  for (const auto &m : {mean, mean_in}) {
    const worker_result r = run_worker(vol, m, variance, 4, 1, 1, 1, 0, 1.0, 1);
    // Centre x = 0 with candidate x = 1 (f = 0): compared, the estimate mixes
    // 19 and 20; not compared, it stays 19.
    const bool compared = m[1] != 20;
    EXPECT_EQ(r.sum[0] == 19.0, !compared) << m[1];
  }
}

TEST(BlockwiseSlab, CandidatesOfWeightZeroAreStillAdded) {
  // f = 0, maps set so that x = 1 passes the preselection for the centre
  // x = 0. Its distance is infinite and its weight exp(-inf) = 0; adding it
  // anyway puts inf * 0 = NaN into the centre's estimate (skipping it would
  // leave 5).
  const std::vector<double> vol = {5, INFINITY, 5};
  const std::vector<double> mean(3, 5.0), variance(3, 1.0);
  const worker_result r = run_worker(vol, mean, variance, 3, 1, 1, 1, 0, 1.0, 1);
  EXPECT_TRUE(std::isnan(r.sum[0]));
  EXPECT_EQ(r.cover[0], 1.0);
}
