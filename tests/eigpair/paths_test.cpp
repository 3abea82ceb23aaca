// Every lane path and every thread count gives the bits of the scalar path on
// one thread, in both start modes, hostile elements included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "eigpair/eig_power.h"
#include "eigpair/max_eigpair.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Entry p = 3 * row + column of element i lies in a[p][i], its start vector in s[0][i], s[1][i]
// and s[2][i]; make_field gives each array M * N numbers.
struct test_field {
  std::uint64_t M, N;
  std::vector<double> a[9], s[3];
};

// Mostly random matrices (symmetric positive definite ones converge at
// different speeds, general ones may not converge at all), with degenerate
// elements sprinkled in: zero, NaN, infinite, tiny, -2I, identity, zero start.
test_field make_field(std::uint64_t M, std::uint64_t N, unsigned seed) {
  test_field f{M, N, {}, {}};
  const std::size_t n = M * N;
  for (auto &v : f.a) v.resize(n);
  for (auto &v : f.s) v.resize(n);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  std::uniform_int_distribution<int> kind(0, 19);
  for (std::size_t i = 0; i < n; ++i) {
    double b[9], m[9];
    for (double &x : b) x = g(rng);
    const int k = kind(rng);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int t = 0; t < 3; ++t) sum += b[r * 3 + t] * b[c * 3 + t];
        // sum is entry (r, c) of b times its transpose, which has no negative eigenvalue; 0.1 more
        // on the diagonal makes it positive definite. Kinds 0 to 9, half of the range, take it.
        // The others take b as drawn, and kinds 12 to 17 are then altered below.
        m[r * 3 + c] = k < 10 ? sum + (r == c ? 0.1 : 0.0) : b[r * 3 + c];
      }
    if (k == 12)
      for (double &x : m) x = 0;
    if (k == 13) m[4] = nan;
    if (k == 14) m[0] = inf;
    // Entries of ordinary size end up below the smallest normal double, about 2.2e-308, so the
    // paths have to agree on subnormal numbers as well.
    if (k == 15)
      for (double &x : m) x *= 1e-310;
    if (k == 16 || k == 17)
      for (int p = 0; p < 9; ++p) m[p] = (p % 4 == 0) ? (k == 16 ? -2.0 : 1.0) : 0.0;
    for (int p = 0; p < 9; ++p) f.a[p][i] = m[p];
    for (int c = 0; c < 3; ++c) f.s[c][i] = k == 18 ? 0.0 : g(rng);
  }
  return f;
}

struct outputs {
  std::vector<double> v[4];
};

// Fills the outputs with -7 and passes null for a skipped one, whose vector therefore keeps that
// value. A warm run leaves the three start pointers null, which is what selects the warm start.
outputs solve(const test_field &t, bool warm, std::uint64_t cap, double tole, const eigpair_plan &plan,
              const bool skip[4] = nullptr) {
  outputs o;
  for (auto &v : o.v) v.assign(t.M * t.N, -7.0);
  auto out = [&](int k) { return skip && skip[k] ? nullptr : o.v[k].data(); };
  eigpair_field f{out(0), out(1), out(2), out(3), {}, nullptr, nullptr, nullptr, t.M, t.N};
  for (int p = 0; p < 9; ++p) f.a[p] = t.a[p].data();
  if (!warm) {
    f.sx = t.s[0].data();
    f.sy = t.s[1].data();
    f.sz = t.s[2].data();
  }
  solve_eigpair_field(f, cap, tole, plan);
  return o;
}

// Compares bytes because == would call two identical NaNs different and 0.0 and -0.0 equal. The
// sizes come first, so memcmp stays inside both arrays.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<lane_path> supported_paths() {
  std::vector<lane_path> paths;
  for (lane_path p : {lane_path::scalar, lane_path::sse2, lane_path::avx2, lane_path::avx512})
    if (lane_path_supported(p)) paths.push_back(p);
  return paths;
}

TEST(LanePaths, MatchScalarBitForBit) {
  // 37 and 13 * 29 = 377 elements do not divide evenly into groups of 2, 4 or 8 doubles, and 1 x 1
  // has fewer elements than most of the thread counts below.
  struct shape {
    std::uint64_t M, N;
  } shapes[] = {{1, 1}, {1, 37}, {37, 1}, {13, 29}, {64, 40}};
  // Tolerances 0, NaN and -1 never end an iteration early, so those runs use up their cap; cap 0
  // takes no step at all.
  struct setting {
    std::uint64_t cap;
    double tole;
  } settings[] = {{100, 1e-6}, {60, 1e-12}, {7, 0.0}, {1, 1e-6}, {2, nan}, {3, -1.0}, {0, 1e-6}};
  const eigpair_plan reference{lane_path::scalar, 1, 0};
  unsigned seed = 1;
  for (const shape &sh : shapes) {
    const test_field t = make_field(sh.M, sh.N, seed++);
    for (bool warm : {false, true})
      for (const setting &st : settings) {
        // One reference serves all paths and thread counts of a setting. The scalar path on one
        // thread is among them, which also checks that a repeated call gives the same bits.
        const outputs want = solve(t, warm, st.cap, st.tole, reference);
        for (lane_path path : supported_paths())
          for (unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << sh.M << "x" << sh.N << (warm ? " warm" : " explicit")
                                            << " cap " << st.cap << " tol " << st.tole << " path "
                                            << static_cast<int>(path) << " threads " << threads);
            const outputs got = solve(t, warm, st.cap, st.tole, {path, threads, 0});
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(got.v[k], want.v[k])) << "output " << k;
          }
      }
  }
}

TEST(LanePaths, NullOutputsAreSkipped) {
  const test_field t = make_field(9, 11, 99);
  // Outputs 1 and 3 are passed as null; 0 and 2 must still match a run that had all four.
  const bool skip[4] = {false, true, false, true};
  for (bool warm : {false, true}) {
    const outputs want = solve(t, warm, 100, 1e-6, {lane_path::scalar, 1, 0});
    for (lane_path path : supported_paths()) {
      SCOPED_TRACE(static_cast<int>(path));
      const outputs got = solve(t, warm, 100, 1e-6, {path, 2, 0}, skip);
      EXPECT_TRUE(same_bits(got.v[0], want.v[0]));
      EXPECT_TRUE(same_bits(got.v[2], want.v[2]));
      EXPECT_EQ(got.v[1], std::vector<double>(99, -7.0));
      EXPECT_EQ(got.v[3], std::vector<double>(99, -7.0));
    }
  }
}

TEST(LanePaths, VariablesAreSetBeforeWork) {
  const test_field t = make_field(4, 4, 5);
  // Both variables start with values this call does not pass, so the checks hold only if the call
  // writes them. g_nite ends as the cap, 100, not as a number of steps taken.
  g_tole = 123;
  g_nite = 0;
  const outputs a = solve(t, true, 100, 1e-6, {lane_path::scalar, 1, 0});
  EXPECT_EQ(g_nite, 100u);
  EXPECT_EQ(g_tole, 1e-6);
  const outputs b = solve(t, true, 100, 1e-6, default_eigpair_plan());
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(a.v[k], b.v[k]));
}

}  // namespace
