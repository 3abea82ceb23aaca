// eigpairfield through the library: start modes, the warm-start chain and its
// column boundaries, empty grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "eigpairfield/eig_power.h"
#include "voxbox/eigpair.h"

using namespace voxbox::detail;  // the internals under test

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double d1 = 0.0009765615686787577, d2 = 0.0004882811335847198;

// A field of n elements: nine entry arrays (row by row), three start arrays
// and four outputs filled with a sentinel.
struct field {
  std::vector<double> a[9], s[3], out[4];
  explicit field(std::size_t n) {
    for (auto &v : a) v.assign(n, 0.0);
    for (auto &v : s) v.assign(n, default_start_component);
    for (auto &v : out) v.assign(n, -7.0);
  }
  // Element i gets the matrix with these rows.
  void set(std::size_t i, std::vector<double> rows) {
    for (int k = 0; k < 9; ++k) a[k][i] = rows[k];
  }
  void run(std::uint64_t M, std::uint64_t N, std::uint64_t cap, double tole, bool sx = true, bool sy = true,
           bool sz = true) {
    const voxbox::eigpair_field f{out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                  {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(),
                                   a[6].data(), a[7].data(), a[8].data()},
                                  sx ? s[0].data() : nullptr, sy ? s[1].data() : nullptr,
                                  sz ? s[2].data() : nullptr, M, N};
    voxbox::eigpairfield(f, cap, tole);
  }
  void expect(std::size_t i, double vx, double vy, double vz, double value) const {
    SCOPED_TRACE(i);
    const double want[4] = {vx, vy, vz, value};
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k]))  // always the one positive quiet NaN
        EXPECT_EQ(std::memcmp(&out[k][i], &nan, sizeof nan), 0) << k << ": " << out[k][i];
      else
        EXPECT_EQ(out[k][i], want[k]) << k;
    }
  }
};

const std::vector<double> diag211 = {2, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<double> zero(9, 0.0);

TEST(EigpairField, WarmStartChainsDownAColumn) {
  field f(2);
  f.set(0, diag211);
  f.set(1, diag211);
  f.run(2, 1, 1000, 1e-6, false, false, false);
  f.expect(0, 0.9999990463270478, d1, d1, 1.9999942779895716);
  f.expect(1, 0.9999997615815062, d2, d2, 1.9999985694907423);
}

TEST(EigpairField, WarmStartRestartsAtEveryColumnHead) {
  field f(2);
  f.set(0, diag211);
  f.set(1, diag211);
  f.run(1, 2, 1000, 1e-6, false, false, false);
  f.expect(0, 0.9999990463270478, d1, d1, 1.9999942779895716);
  f.expect(1, 0.9999990463270478, d1, d1, 1.9999942779895716);
}

// Any one null start array selects the warm start; the other two are unread
// (their values here would change the result).
TEST(EigpairField, AnyNullStartSelectsWarmStart) {
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    field f(2);
    f.set(0, diag211);
    f.set(1, diag211);
    for (auto &v : f.s) v.assign(2, 5.0);
    f.run(2, 1, 1000, 1e-6, missing != 0, missing != 1, missing != 2);
    f.expect(1, 0.9999997615815062, d2, d2, 1.9999985694907423);
  }
}

TEST(EigpairField, NanPoisonsTheRestOfItsColumnOnly) {
  // 3 x 2 grid, column-major: the zero matrix heads column 0.
  field f(6);
  for (std::size_t i = 0; i < 6; ++i) f.set(i, diag211);
  f.set(0, zero);
  f.run(3, 2, 5, 1e-6, false, false, false);
  for (std::size_t i = 0; i < 3; ++i) f.expect(i, nan, nan, nan, nan);
  // The next column starts afresh: the same as a column of its own.
  field g(3);
  for (std::size_t i = 0; i < 3; ++i) g.set(i, diag211);
  g.run(3, 1, 5, 1e-6, false, false, false);
  for (std::size_t i = 0; i < 3; ++i) f.expect(3 + i, g.out[0][i], g.out[1][i], g.out[2][i], g.out[3][i]);
}

// A zero matrix in a 100 x 100 field under a cap no element could run to
// (2^40 steps): its NaN ends its iteration at once, so the call returns with
// the bits of a small cap.
TEST(EigpairField, ZeroMatrixStopsWhateverTheCap) {
  const std::size_t M = 100, N = 100, bad = 4321;
  for (bool given_start : {true, false}) {
    SCOPED_TRACE(given_start ? "explicit" : "warm");
    field small(M * N), huge(M * N);
    for (std::size_t i = 0; i < M * N; ++i) {
      small.set(i, diag211);
      huge.set(i, diag211);
    }
    small.set(bad, zero);
    huge.set(bad, zero);
    small.run(M, N, 1000, 1e-6, given_start, given_start, given_start);
    huge.run(M, N, std::uint64_t(1) << 40, 1e-6, given_start, given_start, given_start);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(huge.out[k].data(), small.out[k].data(), M * N * 8), 0) << k;
    huge.expect(bad, nan, nan, nan, nan);
  }
}

TEST(EigpairField, ExplicitStartKeepsElementsApart) {
  field f(3);
  for (std::size_t i = 0; i < 3; ++i) f.set(i, diag211);
  for (auto &v : f.s) v[1] = 0.0;  // a zero start spoils element 1 only
  f.s[0][2] = 2.0;                 // an unnormalised start is used as given
  f.s[1][2] = 0.0;
  f.s[2][2] = 0.0;
  f.run(3, 1, 1000, 1e-6);
  f.expect(0, 0.9999990463270478, d1, d1, 1.9999942779895716);
  f.expect(1, nan, nan, nan, nan);
  f.expect(2, 1, 0, 0, 2);
}

TEST(EigpairField, EntriesAreReadRowByRow) {
  field f(1);
  f.set(0, {1, 2, 3, 0, 1, 0, 0, 0, 1});
  f.run(1, 1, 1000, 1e-10);
  EXPECT_NEAR(f.out[3][0], 1.00708, 5e-6);
  EXPECT_NEAR(f.out[0][0], 0.999998, 5e-7);
}

TEST(EigpairField, EmptyGridTouchesNothing) {
  field f(1);
  f.set(0, diag211);
  for (auto [M, N] : {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {1, 0}}) {
    f.run(M, N, 42, 0.25);
    f.expect(0, -7, -7, -7, -7);
  }
}

TEST(EigpairField, CapZeroChainsNormalisedStarts) {
  field f(2);
  f.run(2, 1, 0, 1e-6, false, false, false);
  const double q = default_start_component;
  const double u = q * (1.0 / std::sqrt(q * q + q * q + q * q));
  f.expect(0, u, u, u, 0);
  EXPECT_EQ(f.out[3][1], 0.0);
}

}  // namespace
