// The adaptive worker: its similarity test and weights, worked fixtures for
// the cases a centre can meet, the noise map's write order, and voldenoise_local
// through the library against the slow reference, threaded and one slab at a
// time, and two calls at once.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/cpu.h"
#include "core/exp.h"
#include "voldenoise_local/voldenoise_local_serve.h"
#include "voldenoise_local/voldenoise_local_centres.h"
#include "voldenoise_local/centre_noise.h"
#include "voldenoise_local/similarity.h"
#include "denoise_common/slab_workers.h"
#include "tests/voldenoise_local/voldenoise_local_reference.h"
#include "voxbox/denoise.h"
#include "tests/denoise_common/whole_volume_slabs.h"

using namespace voxbox::detail;  // the internals under test

namespace {

using reference::volume_shape;

struct worker_result {
  std::vector<double> sum, cover, noise, centre_noise;
};

// The worker over every slab on given maps (so fixtures can set them freely),
// merged, and with the switch on the noise map written over -1.
worker_result run_worker(const std::vector<double> &vol, const std::vector<double> &mean,
                         const std::vector<double> &var, double vmax, volume_shape s, int v,
                         int f, bool rician) {
  worker_result r{std::vector<double>(s.count()), std::vector<double>(s.count()),
                  std::vector<double>(s.count(), -1.0),
                  std::vector<double>(centre_noise_count(s.nx, s.ny, s.nz), centre_not_searched)};
  voldenoise_local_slab_task shared{};
  shared.nx = s.nx;
  shared.ny = s.ny;
  shared.nz = s.nz;
  shared.volume = vol.data();
  shared.mean_map = mean.data();
  shared.variance_map = var.data();
  shared.v = v;
  shared.f = f;
  shared.rician = rician;
  shared.centre_noise = rician ? r.centre_noise.data() : nullptr;
  shared.volume_max = vmax;
  shared.candidate_cache = voldenoise_local_candidate_cache;
  slab_accumulators acc;
  run_slabs<voldenoise_local_centres>(shared, acc);
  merge_slab_accumulators(acc, r.sum.data(), r.cover.data());
  if (rician) write_noise_map(r.centre_noise.data(), f, s.nx, s.ny, s.nz, r.noise.data());
  return r;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct similarity_row {
  double value_n, mean_c, mean_n, variance_c, variance_n, vmax;
  bool similar;
};
const similarity_row similarity_rows[] = {
    {5, 10, 10, 10, 1, 100, true},      // r1 = 1 passes whatever the variance ratio (10)
    {5, 9, 10, 1, 1, 100, true},        // r1 = 0.9, r2 = 91/90, r3 = 1
    {5, 9, 10, 3, 1, 100, false},       // r1 = 0.9, r2 passes, r3 = 3 fails
    {5, 9, 10, 1, 1, 20, false},        // r1 = 0.9, r2 = 11/10 fails, r3 = 1
    {5, 0.95, 1, 1, 1, 0, false},       // r1 exactly 0.95; r2 = -0.95/-1 also 0.95
    {5, 9, 10, 1, 1, 10, false},        // r2 has denominator 0
    {5, 10, 10, 1, 1, 10, true},        // ... which r1 does not need
    {0, 10, 10, 1, 1, 100, false},      // candidate value not positive
    {-1, 10, 10, 1, 1, 100, false},
    {5, 10, 1e-05, 1, 1, 100, false},   // mean not above 1e-5
    {5, 10, 10, 1, 1e-05, 100, false},  // variance not above 1e-5
    {std::nan(""), 10, 10, 1, 1, 100, false},
};

TEST(voldenoise_local_candidate_similar, grouping_and_bounds) {
  for (const similarity_row &r : similarity_rows)
    EXPECT_EQ(voldenoise_local_candidate_similar(r.value_n, r.mean_c, r.mean_n, r.variance_c,
                                                 r.variance_n, r.vmax),
              r.similar)
        << r.value_n << " " << r.mean_c << " " << r.mean_n << " " << r.variance_c << " "
        << r.variance_n << " " << r.vmax;
}

// A row takes groups of four and moves a short last group back; rows of
// every length from 1 to 9 over the table's candidates, both paths.
TEST(similar_row, each_candidate_as_the_single_test_for_every_row_length) {
  constexpr int n = sizeof similarity_rows / sizeof similarity_rows[0];
  for (int first = 0; first < n; ++first) {
    // The centre of row `first`, against the candidates of the rows after it.
    const similarity_row &c = similarity_rows[first];
    const centre_statistics centre{c.mean_c, c.variance_c, c.vmax};
    std::vector<double> value, mean, variance;
    for (int q = 0; q < 9; ++q) {
      const similarity_row &r = similarity_rows[(first + q) % n];
      value.push_back(r.value_n);
      mean.push_back(r.mean_n);
      variance.push_back(r.variance_n);
    }
    for (bool plain : {true, false}) {
      voxbox::detail::cpu::force_plain(plain);
      const similar_row_fn similar_row = pick_similar_row();
      for (int32_t len = 1; len <= 9; ++len) {
        bool got[9];
        similar_row(value.data(), mean.data(), variance.data(), len, centre, got);
        for (int32_t q = 0; q < len; ++q)
          EXPECT_EQ(got[q], voldenoise_local_candidate_similar(value[q], c.mean_c, mean[q], c.variance_c,
                                                               variance[q], c.vmax))
              << "row " << first << " len " << len << " q " << q << (plain ? " plain" : "");
      }
    }
    voxbox::detail::cpu::force_plain(false);
  }
}

TEST(voldenoise_local_weight, cut_off_at_three_s) {
  EXPECT_EQ(voldenoise_local_weight(0.0, 2.0), 1.0);
  EXPECT_EQ(voldenoise_local_weight(1.0, 2.0), voxbox::detail::exp_cr(-0.5));
  EXPECT_EQ(voldenoise_local_weight(6.0, 2.0), voxbox::detail::exp_cr(-3.0));
  EXPECT_EQ(voldenoise_local_weight(std::nextafter(6.0, 7.0), 2.0), 0.0);
  EXPECT_EQ(voldenoise_local_weight(std::numeric_limits<double>::infinity(), 2.0), 0.0);
}

// A row of voxels with f = 0, so every block is one voxel and each distance is
// a squared difference; the maps are set by hand.
struct row_fixture {
  std::vector<double> vol, mean, var;
  double vmax = 100;
  volume_shape shape() const { return {static_cast<int>(vol.size()), 1, 1}; }
  worker_result run(int v, bool rician) const {
    return run_worker(vol, mean, var, vmax, shape(), v, 0, rician);
  }
};

TEST(voldenoise_local_slab, similarity_of_neighbouring_candidates_taken_together) {
  // The worker tests four neighbours of a window row at once. Only x = 1 can
  // be similar (x = 2 .. 4 hold 0); the centre records a noise value (its
  // smallest centred distance, or 1 for 0) exactly when x = 1 was accepted.
  for (const similarity_row &r : similarity_rows) {
    const row_fixture fx{{10, r.value_n, 0, 0, 0},
                         {r.mean_c, r.mean_n, 1, 1, 1},
                         {r.variance_c, r.variance_n, 1, 1, 1},
                         r.vmax};
    const worker_result got = fx.run(4, true);
    const double dc = (10 - r.mean_c) - (r.value_n - r.mean_n);
    const double d = dc * dc;
    EXPECT_EQ(got.centre_noise[0], r.similar ? (d == 0 ? 1.0 : d) : 0.0)
        << r.value_n << " " << r.mean_c << " " << r.mean_n << " " << r.variance_c << " "
        << r.variance_n << " " << r.vmax;
  }
}

TEST(voldenoise_local_slab, centre_not_positive_is_stored_unfiltered) {
  for (double centre : {0.0, -2.0}) {
    const row_fixture fx{{centre, 4, 4}, {4, 4, 4}, {1, 1, 1}};
    for (bool rician : {false, true}) {
      const worker_result r = fx.run(2, rician);
      EXPECT_EQ(r.sum[0], rician ? centre * centre : centre);
      EXPECT_EQ(r.cover[0], 1.0);
      if (rician) {
        EXPECT_TRUE(std::isnan(r.centre_noise[0]));
        EXPECT_EQ(r.noise[0], -1.0) << "noise map written";
      }
    }
  }
}

TEST(voldenoise_local_slab, no_similar_candidate_records_zero_and_weight_one) {
  // The candidates have value 0 and fail the test; x = 2 is a centre that is
  // not searched either.
  const row_fixture fx{{5, 0, 0}, {4, 4, 4}, {1, 1, 1}};
  const worker_result r = fx.run(2, true);
  EXPECT_EQ(r.sum[0], 25.0);
  EXPECT_EQ(r.cover[0], 1.0);
  EXPECT_EQ(r.noise[0], 0.0);
  EXPECT_EQ(r.noise[2], -1.0);
}

TEST(voldenoise_local_slab, centred_distance_zero_gives_strength_one) {
  // Values 3 and 4 with local means 3 and 4: the centred distance is 0, so
  // s = 1 and the candidate's weight is exp(-(3-4)^2).
  const row_fixture fx{{3, 4}, {3, 4}, {1, 1}};
  const worker_result r = fx.run(1, true);
  const double w = voxbox::detail::exp_cr(-1.0);
  EXPECT_EQ(r.noise[0], 1.0);
  EXPECT_EQ(r.sum[0], (0.0 + (4.0 * 4.0) * w + (3.0 * 3.0) * w) / (0.0 + w + w));
}

TEST(voldenoise_local_slab, candidate_at_three_s_counts_and_beyond_does_not) {
  // Centre 2 (mean 1). Candidate A sets s = 0.75^2 = 0.5625 and lies at
  // plain distance s. B lies at plain distance exactly 3s, C just beyond, and
  // D is infinite: had a weight-0 candidate been added, Inf*0 would make the
  // result NaN.
  const double delta = 1.299038105676658;  // delta*delta rounds to 1.6875 = 3 * 0.5625
  ASSERT_EQ(delta * delta, 3 * 0.5625);
  const double beyond = std::nextafter(delta, 2.0);
  ASSERT_GT(beyond * beyond, 3 * 0.5625);
  const double inf = std::numeric_limits<double>::infinity();
  const row_fixture fx{{2, 1.25, 2 - delta, 2 - beyond, inf}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}};
  const worker_result r = fx.run(4, false);
  const double wa = voxbox::detail::exp_cr(-0.5625 / 0.5625);
  const double wb = voxbox::detail::exp_cr(-(3 * 0.5625) / 0.5625);
  EXPECT_EQ(wb, voxbox::detail::exp_cr(-3.0));
  EXPECT_EQ(r.sum[0], (0.0 + 1.25 * wa + (2 - delta) * wb + 2.0 * wa) / (0.0 + wa + wb + wa));
  EXPECT_EQ(r.cover[0], 1.0);
}

TEST(write_noise_map, later_centre_wins_where_blocks_overlap) {
  // 3 x 1 x 16 with f = 1: slabs of two slices, centres on slices 0, 2, ...
  // Slice 1 lies in the blocks of slice 0 (slab 0) and slice 2 (slab 1); x = 1
  // in the blocks of x = 0 and x = 2.
  const int nx = 3, ny = 1, nz = 16;
  std::vector<double> record(centre_noise_count(nx, ny, nz), centre_not_searched);
  record[centre_noise_index(0, 0, 0, nx, ny)] = 5;
  record[centre_noise_index(2, 0, 0, nx, ny)] = 6;
  record[centre_noise_index(0, 0, 2, nx, ny)] = 7;
  std::vector<double> map(nx * ny * nz, -1.0);
  write_noise_map(record.data(), 1, nx, ny, nz, map.data());
  const std::vector<double> slice0 = {5, 6, 6}, slice1 = {7, 7, 6}, slice2 = {7, 7, -1};  // and 3
  for (int x = 0; x < nx; ++x) {
    EXPECT_EQ(map[x], slice0[x]) << x;
    EXPECT_EQ(map[x + nx], slice1[x]) << x;
    EXPECT_EQ(map[x + 2 * nx], slice2[x]) << x;
    EXPECT_EQ(map[x + 3 * nx], slice2[x]) << x;
    EXPECT_EQ(map[x + 4 * nx], -1.0) << x;
  }
}

TEST(voldenoise_local_slab, three_slices_all_centre_slices) {
  const volume_shape s{4, 3, 3};
  std::vector<double> vol(s.count(), 7.0), flat(s.count(), 7.0), zero(s.count(), 0.0);
  const worker_result r = run_worker(vol, flat, zero, 7, s, 1, 0, false);
  for (int z = 0; z < s.nz; ++z)
    for (int y = 0; y < s.ny; ++y)
      for (int x = 0; x < s.nx; ++x)
        EXPECT_EQ(r.cover[s.index(x, y, z)], x % 2 == 0 && y % 2 == 0 ? 1.0 : 0.0)
            << x << " " << y << " " << z;
}

// Smooth data with noise, a few zero and negative voxels, and one patch
// alike elsewhere, so windows hold similar candidates of many kinds.
std::vector<double> test_volume(volume_shape s, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 2.0);
  std::uniform_int_distribution<int> pick(0, 19);
  std::vector<double> vol(s.count());
  for (int z = 0; z < s.nz; ++z)
    for (int y = 0; y < s.ny; ++y)
      for (int x = 0; x < s.nx; ++x) {
        double v = 40 + 15 * std::sin(0.7 * x) * std::cos(0.5 * y) + 5 * z + noise(rng);
        const int k = pick(rng);
        if (k == 0) v = 0;
        if (k == 1) v = -3;
        vol[s.index(x, y, z)] = v;
      }
  return vol;
}

std::vector<double> library_denoise(const std::vector<double> &vol, volume_shape s, int v, int f,
                                    bool rician, const voldenoise_local_run &run = voldenoise_local_run{},
                                    std::vector<double> *noise = nullptr) {
  std::vector<double> out(s.count());
  if (noise) noise->assign(s.count(), -1.0);  // so that a voxel left unwritten shows
  voldenoise_local_serve({vol.data(), s.nx, s.ny, s.nz}, {v, f, rician}, out.data(),
                         noise ? noise->data() : nullptr, run);
  return out;
}

// Also with a candidate cache of 3, so that centres with more similar
// candidates take the second pass that computes distances again, and with
// the plain paths forced where the processor has wider ones.
TEST(voldenoise_local, matches_reference_threaded_and_one_at_a_time) {
  struct shape_case {
    volume_shape s;
    int v, f;
  };
  const shape_case cases[] = {
      {{9, 8, 7}, 2, 1},  {{6, 5, 3}, 1, 1},  // fewer slices than eight slabs
      {{5, 4, 16}, 2, 1},                     // slabs of two: blocks cross every border
      {{7, 6, 10}, 1, 2}, {{3, 3, 2}, 1, 3},  // block larger than the volume
      {{8, 7, 9}, 3, 0},
  };
  unsigned seed = 1;
  for (const shape_case &c : cases)
    for (bool rician : {false, true}) {
      const std::vector<double> vol = test_volume(c.s, seed++);
      const reference::denoised want = reference::voldenoise_local_with_noise(vol, c.s, c.v, c.f, rician);
      for (unsigned threads : {0u, 1u, 17u})
      for (std::size_t cache : {voldenoise_local_candidate_cache, std::size_t(3)})
      for (bool plain : {false, true}) {
        voxbox::detail::cpu::force_plain(plain);
        const std::string what = std::to_string(c.s.nx) + "x" + std::to_string(c.s.ny) + "x" +
                                 std::to_string(c.s.nz) + " v=" + std::to_string(c.v) +
                                 " f=" + std::to_string(c.f) + (rician ? " rician" : "") +
                                 " cache=" + std::to_string(cache) + " threads=" + std::to_string(threads) +
                                 (plain ? " plain" : "");
        EXPECT_TRUE(same_bits(library_denoise(vol, c.s, c.v, c.f, rician, {{threads}, cache}), want.out))
            << what;
        // Asked for the noise map too: the same bits, and the map's.
        std::vector<double> noise;
        const std::vector<double> got = library_denoise(vol, c.s, c.v, c.f, rician, {{threads}, cache}, &noise);
        EXPECT_TRUE(same_bits(got, want.out)) << what << " with noise";
        EXPECT_TRUE(same_bits(noise, want.noise)) << what << " noise";
      }
      voxbox::detail::cpu::force_plain(false);
    }
}

TEST(voldenoise_local, two_calls_at_once_each_give_their_own_bits) {
  const volume_shape sa{12, 10, 9}, sb{9, 11, 7};
  const std::vector<double> a = test_volume(sa, 21), b = test_volume(sb, 22);
  const std::vector<double> want_a = library_denoise(a, sa, 2, 1, true),
                            want_b = library_denoise(b, sb, 3, 2, false);
  std::vector<double> got_a(sa.count()), got_b(sb.count());
  std::thread ta([&] {
    voxbox::voldenoise_local({a.data(), sa.nx, sa.ny, sa.nz}, {2, 1, true}, got_a.data());
  });
  std::thread tb([&] {
    voxbox::voldenoise_local({b.data(), sb.nx, sb.ny, sb.nz}, {3, 2, false}, got_b.data());
  });
  ta.join();
  tb.join();
  EXPECT_TRUE(same_bits(got_a, want_a));
  EXPECT_TRUE(same_bits(got_b, want_b));
}

}  // namespace
