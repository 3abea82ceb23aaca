// Every lane path and every thread count gives the bits of the scalar path on
// one thread, in both start modes, hostile elements included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "eigpairfield/eig_power.h"
#include "eigpairfield/eigpair_field.h"
#include "eigpairfield/eigpair_units.h"

using namespace voxbox::detail;  // the internals under test

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct test_field {
  std::uint64_t M, N;
  std::vector<double> a[9], s[3];
};

// Kinds of element: 0-9 symmetric positive definite (they converge, at
// different speeds), 10-19 general (they may never converge), then from
// symmetric positive definite ones: zero, NaN, infinite, tiny, -2I,
// identity, zero start, and far from 1 in magnitude: the matrix or the start
// (or both) times a power of two or a decimal power anywhere in the double
// range, the identity started along an axis at any scale.
enum kind { spd = 0, general = 10, zero_matrix = 20, nan_entry, inf_entry, tiny, minus_two, identity, zero_start,
            scaled_matrix, decimal_matrix, scaled_start, scaled_both, aligned_start, kind_count };

// Elements of the given kinds, drawn at random.
test_field make_field(std::uint64_t M, std::uint64_t N, unsigned seed, const std::vector<int> &kinds) {
  test_field f{M, N, {}, {}};
  const std::size_t n = M * N;
  for (auto &v : f.a) v.resize(n);
  for (auto &v : f.s) v.resize(n);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  std::uniform_int_distribution<std::size_t> pick(0, kinds.size() - 1);
  std::uniform_int_distribution<int> exponent(-1070, 1020);
  std::uniform_int_distribution<int> decimal(-300, 300);
  for (std::size_t i = 0; i < n; ++i) {
    double b[9], m[9];
    for (double &x : b) x = g(rng);
    const int k = kinds[pick(rng)];
    const bool symmetric = k < general || k >= zero_matrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int t = 0; t < 3; ++t) sum += b[r * 3 + t] * b[c * 3 + t];
        m[r * 3 + c] = symmetric ? sum + (r == c ? 0.1 : 0.0) : b[r * 3 + c];
      }
    double matrix_scale = 1, start_scale = 1;
    if (k == scaled_matrix || k == scaled_both) matrix_scale = std::ldexp(1.0, exponent(rng));
    if (k == decimal_matrix) matrix_scale = std::pow(10.0, decimal(rng));
    if (k == scaled_start || k == scaled_both) start_scale = std::ldexp(1.0, exponent(rng));
    if (k == zero_matrix) matrix_scale = 0;
    if (k == tiny) matrix_scale = 1e-310;
    for (double &x : m) x *= matrix_scale;
    if (k == nan_entry) m[4] = nan;
    if (k == inf_entry) m[0] = inf;
    if (k == minus_two || k == identity)
      for (int p = 0; p < 9; ++p) m[p] = (p % 4 == 0) ? (k == minus_two ? -2.0 : 1.0) : 0.0;
    if (k == aligned_start) {  // the identity, started along an axis at any scale
      for (int p = 0; p < 9; ++p) m[p] = (p % 4 == 0) ? 1.0 : 0.0;
      start_scale = std::ldexp(1.0, exponent(rng));
    }
    for (int p = 0; p < 9; ++p) f.a[p][i] = m[p];
    for (int c = 0; c < 3; ++c)
      f.s[c][i] = k == zero_start ? 0.0 : k == aligned_start ? (c == 0) * start_scale : g(rng) * start_scale;
  }
  return f;
}

std::vector<int> every_kind() {
  std::vector<int> kinds;
  for (int k = 0; k < kind_count; ++k) kinds.push_back(k);
  return kinds;
}

test_field make_field(std::uint64_t M, std::uint64_t N, unsigned seed) {
  return make_field(M, N, seed, every_kind());
}

struct outputs {
  std::vector<double> v[4];
};

// The field over t's arrays, writing into o (skip[k]: output k not asked for).
voxbox::eigpair_field view(const test_field &t, bool warm, outputs &o, const bool skip[4] = nullptr) {
  for (auto &v : o.v) v.assign(t.M * t.N, -7.0);
  auto out = [&](int k) { return skip && skip[k] ? nullptr : o.v[k].data(); };
  voxbox::eigpair_field f{out(0), out(1), out(2), out(3), {}, nullptr, nullptr, nullptr, t.M, t.N};
  for (int p = 0; p < 9; ++p) f.a[p] = t.a[p].data();
  if (!warm) {
    f.sx = t.s[0].data();
    f.sy = t.s[1].data();
    f.sz = t.s[2].data();
  }
  return f;
}

// Through the field driver on up to `threads` threads, a thread for any unit.
outputs solve(const test_field &t, bool warm, const power_limits &limits, unsigned threads,
              const bool skip[4] = nullptr) {
  outputs o;
  solve_eigpair_field(view(t, warm, o, skip), limits, {threads, 0});
  return o;
}

// Through one units solver alone, on this thread.
outputs solve_units(const test_field &t, bool warm, const power_limits &limits, units_solver units) {
  outputs o;
  const eigpair_work work{view(t, warm, o), limits, warm, warm ? t.M : 1};
  units(work, 0, warm ? t.N : t.M * t.N);
  return o;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The lane paths this processor can run, by name.
struct lane_path {
  const char *name;
  units_solver units;
};
std::vector<lane_path> lane_paths() {
  std::vector<lane_path> paths;
#if defined(__x86_64__)
  if (voxbox::detail::cpu::has_sse2()) paths.push_back({"SSE2", solve_units_sse2});
  if (voxbox::detail::cpu::has_avx2()) paths.push_back({"AVX2", solve_units_avx2});
  if (voxbox::detail::cpu::has_avx512f()) paths.push_back({"AVX-512", solve_units_avx512});
#endif
  return paths;
}

struct shape {
  std::uint64_t M, N;
};
const shape shapes[] = {{1, 1}, {1, 37}, {37, 1}, {13, 29}, {64, 40}};
// Caps and tolerances: converging, never converging, one step, NaN and
// negative tolerances (the cap decides).
const power_limits lanes_limits[] = {{100, 1e-6}, {60, 1e-12}, {7, 0.0}, {1, 1e-6}, {2, nan}, {3, -1.0}};

TEST(LanePaths, MatchScalarBitForBit) {
  unsigned seed = 1;
  for (const shape &sh : shapes) {
    const test_field t = make_field(sh.M, sh.N, seed++);
    for (bool warm : {false, true})
      for (const power_limits &limits : lanes_limits) {
        const outputs want = solve_units(t, warm, limits, solve_units_scalar);
        for (const lane_path &path : lane_paths()) {
          SCOPED_TRACE(testing::Message() << sh.M << "x" << sh.N << (warm ? " warm" : " explicit") << " cap "
                                          << limits.cap << " tol " << limits.tolerance << " " << path.name);
          const outputs got = solve_units(t, warm, limits, path.units);
          for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(got.v[k], want.v[k])) << "output " << k;
        }
      }
  }
}

// The driver with the widest lanes and with the plain path forced, on any
// thread count, a cap of 0 included.
TEST(FieldDriver, EveryThreadCountAndPathGivesTheBitsOfOneScalarThread) {
  unsigned seed = 50;
  for (const shape &sh : {shapes[2], shapes[3], shapes[4]}) {
    const test_field t = make_field(sh.M, sh.N, seed++);
    for (bool warm : {false, true})
      for (const power_limits &limits : {power_limits{100, 1e-6}, power_limits{0, 1e-6}}) {
        voxbox::detail::cpu::force_plain(true);
        const outputs want = solve(t, warm, limits, 1);
        for (bool plain : {true, false}) {
          voxbox::detail::cpu::force_plain(plain);
          for (unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << sh.M << "x" << sh.N << (warm ? " warm" : " explicit") << " cap "
                                            << limits.cap << (plain ? " plain" : " widest") << " threads "
                                            << threads);
            const outputs got = solve(t, warm, limits, threads);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(got.v[k], want.v[k])) << "output " << k;
          }
        }
        voxbox::detail::cpu::force_plain(false);
      }
  }
}

// Elements that end in NaN stop at once in every path, so a cap that no
// element could run to gives the bits of a small one (every other element
// here converges well within it).
TEST(LanePaths, NanElementsStopWhateverTheCap) {
  const test_field t = make_field(29, 31, 77, {spd, zero_matrix, nan_entry, inf_entry, zero_start, identity,
                                               scaled_matrix, decimal_matrix, scaled_start, scaled_both,
                                               aligned_start});
  const power_limits small{10000, 1e-6}, huge{std::uint64_t(1) << 40, 1e-6};
  for (bool warm : {false, true}) {
    const outputs want = solve_units(t, warm, small, solve_units_scalar);
    std::vector<lane_path> paths = lane_paths();
    paths.insert(paths.begin(), {"scalar", solve_units_scalar});
    for (const lane_path &path : paths) {
      SCOPED_TRACE(testing::Message() << (warm ? "warm " : "explicit ") << path.name);
      const outputs got = solve_units(t, warm, huge, path.units);
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(got.v[k], want.v[k])) << "output " << k;
    }
  }
}

TEST(FieldDriver, NullOutputsAreSkipped) {
  const test_field t = make_field(9, 11, 99);
  const bool skip[4] = {false, true, false, true};
  for (bool warm : {false, true})
    for (bool plain : {true, false}) {
      SCOPED_TRACE(plain ? "plain" : "widest");
      voxbox::detail::cpu::force_plain(plain);
      const outputs want = solve(t, warm, {100, 1e-6}, 1);
      const outputs got = solve(t, warm, {100, 1e-6}, 2, skip);
      voxbox::detail::cpu::force_plain(false);
      EXPECT_TRUE(same_bits(got.v[0], want.v[0]));
      EXPECT_TRUE(same_bits(got.v[2], want.v[2]));
      EXPECT_EQ(got.v[1], std::vector<double>(99, -7.0));
      EXPECT_EQ(got.v[3], std::vector<double>(99, -7.0));
    }
}

}  // namespace
