// The small vector kernels and eig_power on single matrices.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "eigpairfield/eig_power.h"
#include "eigpairfield/vector_kernels.h"

using namespace voxbox::detail;  // the internals under test

namespace {

const double q = default_start_component;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(VectorKernels, SumsRunInIndexOrder) {
  // 1e16 + 1 loses the 1, so only the left-to-right order gives 0.
  const double A[3] = {1e16, 1, -1e16};  // 1 x 3
  const double ones[3] = {1, 1, 1};
  double y[1] = {7};
  mtimes_mv(y, A, ones, 1, 3);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(dot_vv(A, ones, 3), 0.0);
}

TEST(VectorKernels, MatrixIsColumnMajor) {
  const double A[6] = {1, 2, 3, 4, 5, 6};  // rows (1, 3, 5), (2, 4, 6)
  const double x[3] = {1, 10, 100};
  double y[2];
  mtimes_mv(y, A, x, 2, 3);
  EXPECT_EQ(y[0], 531.0);
  EXPECT_EQ(y[1], 642.0);
}

TEST(VectorKernels, EmptyShapes) {
  double y[1] = {7};
  mtimes_mv(y, nullptr, nullptr, 0, 3);  // m = 0 writes nothing
  EXPECT_EQ(y[0], 7.0);
  const double x[1] = {3};
  const double A[1] = {2};
  mtimes_mv(y, A, x, 1, 1);  // the first column alone initialises y
  EXPECT_EQ(y[0], 6.0);
  EXPECT_EQ(dot_vv(nullptr, nullptr, 0), 0.0);
  EXPECT_FALSE(std::signbit(dot_vv(nullptr, nullptr, 0)));
  EXPECT_EQ(norm_v(nullptr, 0), 0.0);
}

TEST(VectorKernels, DotStartsFromPositiveZero) {
  const double p[1] = {-1}, z[1] = {0};
  EXPECT_FALSE(std::signbit(dot_vv(p, z, 1)));  // +0 + -0 = +0
}

TEST(VectorKernels, ScaleAndNorm) {
  double v[2] = {3, 4};
  EXPECT_EQ(norm_v(v, 2), 5.0);
  mtimes_sv(v, 0.5, 2);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 2.0);
}

// Matrices below are written by rows, as one reads them.
struct rows3 {
  double r[3][3];
};

std::vector<double> column_major(const rows3 &m) {
  std::vector<double> a(9);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[c * 3 + r] = m.r[r][c];
  return a;
}

struct power_result {
  double v[3];
  double value;
};

power_result run_power(const rows3 &m, double tole, std::uint64_t nite,
                       std::vector<double> start = {q, q, q}) {
  const std::vector<double> a = column_major(m);
  power_result out;
  double scratch[6];
  // eig_power must write the scratch area before reading it.
  for (double &s : scratch) s = nan;
  eig_power(out.v, &out.value, a.data(), start.data(), scratch, {nite, tole});
  return out;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const rows3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const rows3 minus_two{{{-2, 0, 0}, {0, -2, 0}, {0, 0, -2}}};
const rows3 diag211{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const rows3 zero{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
const rows3 nan_entry{{{1, 0, 0}, {0, nan, 0}, {0, 0, 1}}};
const rows3 inf_entry{{{inf, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Symmetric, with a well separated dominant eigenvalue, and one that is not.
const rows3 symmetric{{{2, .1, .2}, {.1, 1, .3}, {.2, .3, .5}}};
const rows3 upper{{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}};

TEST(EigPower, DefaultStartComponentIsReciprocalOfRootThree) {
  EXPECT_EQ(default_start_component, 1.0 / std::sqrt(3.0));
}

// Worked examples whose every bit is fixed by the order of operations.
TEST(EigPower, ExactExamples) {
  const double d1 = 0.0009765615686787577;
  struct example {
    const char *name;
    rows3 m;
    double tole;
    std::uint64_t nite;
    std::vector<double> start;
    power_result want;
  } examples[] = {
      {"identity converges at once", identity, 1e-12, 1000, {q, q, q}, {{q, q, q}, 1.0}},
      {"identity, tolerance 0 runs the cap", identity, 0, 50, {q, q, q}, {{q, q, q}, 1.0}},
      {"-2I never converges, even cap", minus_two, 1e-6, 100, {q, q, q}, {{q, q, q}, 2.0}},
      {"-2I never converges, odd cap", minus_two, 1e-6, 101, {q, q, q}, {{-q, -q, -q}, 2.0}},
      {"diag(2,1,1) in 10 steps", diag211, 1e-6, 1000, {q, q, q},
       {{0.9999990463270478, d1, d1}, 1.9999942779895716}},
      {"diag(2,1,1) capped at exactly 10 steps", diag211, 1e-6, 10, {q, q, q},
       {{0.9999990463270478, d1, d1}, 1.9999942779895716}},
      {"unit-length start is not assumed", identity, 1e-12, 1000, {2, 0, 0}, {{1, 0, 0}, 1.0}},
      // The start runs scaled down, but the first test still sees it as given.
      {"a huge start is not taken for a unit one", identity, 1e-12, 1000, {0x1p900, 0, 0}, {{1, 0, 0}, 1.0}},
      {"a tiny start is not taken for a unit one", identity, 1e-12, 1000, {0x1p-900, 0, 0}, {{1, 0, 0}, 1.0}},
      {"a huge start's first value", identity, 1e-12, 1, {0x1p900, 0, 0}, {{1, 0, 0}, 0x1p900}},
      {"zero matrix, cap 1", zero, 1e-6, 1, {q, q, q}, {{nan, nan, nan}, 0.0}},
      {"zero matrix, cap 2", zero, 1e-6, 2, {q, q, q}, {{nan, nan, nan}, nan}},
      {"zero start, cap 1", identity, 1e-6, 1, {0, 0, 0}, {{nan, nan, nan}, 0.0}},
      {"zero start, cap 3", identity, 1e-6, 3, {0, 0, 0}, {{nan, nan, nan}, nan}},
      {"cap 0 gives the normalised start", identity, 1e-6, 0, {2, 0, 0}, {{1, 0, 0}, 0.0}},
      {"cap 0 on a zero start", identity, 1e-6, 0, {0, 0, 0}, {{nan, nan, nan}, 0.0}},
      // A NaN norm ends the iteration at once: later steps could only repeat
      // the all-NaN result, so any cap gives the bits of a small one.
      {"zero matrix, cap 2^40", zero, 1e-6, std::uint64_t(1) << 40, {q, q, q}, {{nan, nan, nan}, nan}},
      {"zero start, cap 2^40", identity, 1e-6, std::uint64_t(1) << 40, {0, 0, 0}, {{nan, nan, nan}, nan}},
      {"NaN entry, cap 2^40", nan_entry, 0, std::uint64_t(1) << 40, {q, q, q}, {{nan, nan, nan}, nan}},
      // The first step leaves (NaN, 0, 0) with norm Inf, the second all NaN.
      {"infinite entry, cap 1", inf_entry, 1e-6, 1, {q, q, q}, {{nan, 0, 0}, inf}},
      {"infinite entry, cap 2^40", inf_entry, 1e-6, std::uint64_t(1) << 40, {q, q, q}, {{nan, nan, nan}, nan}},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.name);
    const power_result got = run_power(e.m, e.tole, e.nite, e.start);
    for (int c = 0; c < 3; ++c)
      EXPECT_TRUE(std::isnan(e.want.v[c]) ? std::isnan(got.v[c]) : same_bits(got.v[c], e.want.v[c]))
          << "component " << c << ": " << got.v[c];
    EXPECT_TRUE(std::isnan(e.want.value) ? std::isnan(got.value) : same_bits(got.value, e.want.value))
        << got.value;
  }
}

TEST(EigPower, NineStepsAreNotTen) {
  const power_result nine = run_power(diag211, 1e-6, 9);
  EXPECT_NE(nine.value, 1.9999942779895716);
}

// A tolerance that can never be met hands the decision to the cap.
TEST(EigPower, NegativeOrNanToleranceRunsTheCap) {
  const power_result zero_tole = run_power(diag211, 0, 20);
  const power_result converged = run_power(diag211, 1e-6, 20);
  ASSERT_NE(zero_tole.value, converged.value);
  for (double tole : {-1.0, nan}) {
    const power_result got = run_power(diag211, tole, 20);
    EXPECT_TRUE(same_bits(got.value, zero_tole.value));
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(got.v[c], zero_tole.v[c]));
  }
}

TEST(EigPower, ToleranceIsStrict) {
  // From (2, 0, 0) on the identity the first step gives d = 2 exactly, so
  // |d - 1| = 1: step one stops only under a tolerance above 1. Its value is
  // the first product's norm, 2; one more step gives 1.
  EXPECT_EQ(run_power(identity, 1.0, 1000, {2, 0, 0}).value, 1.0);
  EXPECT_EQ(run_power(identity, std::nextafter(1.0, 2.0), 1000, {2, 0, 0}).value, 2.0);
}

// The layout test: a matrix that is not symmetric and its transpose.
TEST(EigPower, MatrixIsReadInColumnMajorLayout) {
  const rows3 lower{{{1, 0, 0}, {2, 1, 0}, {3, 0, 1}}};
  const power_result u = run_power(upper, 1e-10, 1000);
  EXPECT_NEAR(u.value, 1.00708, 5e-6);
  EXPECT_NEAR(u.v[0], 0.999998, 5e-7);
  EXPECT_NEAR(u.v[1], 0.00140647, 5e-9);
  EXPECT_NEAR(u.v[2], 0.00140647, 5e-9);
  const power_result l = run_power(lower, 1e-10, 1000);
  EXPECT_NEAR(l.value, 1.00702, 5e-6);
  EXPECT_NEAR(l.v[0], 0.00193430, 5e-9);
  EXPECT_NEAR(l.v[1], 0.555145, 5e-7);
  EXPECT_NEAR(l.v[2], 0.831751, 5e-7);
}

rows3 times(const rows3 &m, double k) {
  rows3 out = m;
  for (auto &row : out.r)
    for (double &e : row) e *= k;
  return out;
}

std::vector<double> times(std::vector<double> v, double k) {
  for (double &e : v) e *= k;
  return v;
}

// An element whose entries would overflow or underflow the squared norm runs
// scaled by a power of two, which changes no bit of its iterates: a matrix
// times 2^k gives the eigenvector of the matrix itself and 2^k times its
// value, exactly. (Largest entries from 2^-510 to 2^508 run unscaled: their
// bits stay as they were.)
TEST(EigPower, ExtremeMatrixScalesRunTheIteratesOfTheMatrixItself) {
  for (const rows3 *m : {&symmetric, &upper, &diag211})
    for (int k : {-1000, -700, -540, -512, 509, 530, 700, 1000})
      for (auto [cap, tole] : {std::pair<std::uint64_t, double>{1, 1e-6}, {2, 0}, {1000, 1e-12}}) {
        SCOPED_TRACE(testing::Message() << "2^" << k << " cap " << cap);
        const power_result want = run_power(*m, tole, cap);
        const power_result got = run_power(times(*m, std::ldexp(1.0, k)), tole, cap);
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(got.v[c], want.v[c])) << c;
        EXPECT_TRUE(same_bits(got.value, std::ldexp(want.value, k))) << got.value;
      }
}

// A start of extreme scale (with the matrix at any scale) runs the iterates
// of a start of moderate scale: both fail the first test, which compares y
// with the start as given, and agree from the second step on. Only a value
// from the first step carries the start's scale.
TEST(EigPower, ExtremeStartScalesRunTheIteratesOfAModerateStart) {
  const std::vector<double> s = {0.75, -0.5, 1};  // exact down to 2^-1072
  const std::vector<double> moderate = times(s, 16);
  const int pairs[][2] = {{0, -1072}, {0, -900}, {0, -530}, {0, 520}, {0, 900}, {0, 1020},
                          {-600, -600}, {600, 400}, {-900, 900}, {900, -900}, {-1000, 1000}};
  for (const auto &p : pairs)
    for (auto [cap, tole] : {std::pair<std::uint64_t, double>{1, 1e-6}, {2, 0}, {1000, 1e-12}}) {
      const int km = p[0], ks = p[1];
      SCOPED_TRACE(testing::Message() << "matrix 2^" << km << " start 2^" << ks << " cap " << cap);
      const power_result want = run_power(symmetric, tole, cap, moderate);
      const power_result got =
          run_power(times(symmetric, std::ldexp(1.0, km)), tole, cap, times(s, std::ldexp(1.0, ks)));
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(got.v[c], want.v[c])) << c;
      EXPECT_TRUE(same_bits(got.value, std::ldexp(want.value, km + (cap == 1 ? ks - 4 : 0)))) << got.value;
    }
}

// Decimal scales at which the squared norm used to overflow or underflow to
// a NaN result, up to the largest entries and down to the least.
TEST(EigPower, EveryFiniteScaleGivesThePair) {
  const power_result want = run_power(symmetric, 1e-12, 1000);
  for (double k : {1e150, 1e154, 1e200, 1e300, DBL_MAX / 4, 1e-160, 1e-170, 1e-250, 1e-300, 1e-305}) {
    SCOPED_TRACE(k);
    const power_result got = run_power(times(symmetric, k), 1e-12, 1000);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.v[c], want.v[c], 1e-14) << c;
    EXPECT_NEAR(got.value / k, want.value, 1e-14 * want.value);
  }
  const power_result least = run_power(times(identity, DBL_TRUE_MIN), 1e-12, 1000);
  EXPECT_EQ(least.value, DBL_TRUE_MIN);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(least.v[c], q) << c;
}

// With a cap of 0 the start alone is normalised, at any scale.
TEST(EigPower, CapZeroNormalisesAStartOfAnyScale) {
  const std::vector<double> s = {0.75, -0.5, 1};
  const power_result want = run_power(identity, 1e-6, 0, s);
  for (int k : {-1072, -600, 600, 1020}) {
    SCOPED_TRACE(k);
    const power_result got = run_power(identity, 1e-6, 0, times(s, std::ldexp(1.0, k)));
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(got.v[c], want.v[c])) << c;
    EXPECT_EQ(got.value, 0.0);
  }
}

}  // namespace
