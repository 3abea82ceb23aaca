// The DCT matrices, their split transform and the Kaiser window of the
// grouped filter, against the C library's cosine (in long double) and Bessel
// function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "voldenoise_grouped/transforms.h"

using namespace voxbox::detail;  // the internals under test

namespace {

TEST(GroupedTransforms, DctMatrixIsTheOrthonormalDct) {
  for (int n : {1, 2, 3, 4, 5, 7, 8, 16, 17, 33}) {
    const std::vector<double> m = dct_matrix(n);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) {
        const long double pi = 3.141592653589793238462643383279502884L;
        const long double c = sqrtl((k == 0 ? 1.0L : 2.0L) / n) * cosl(pi * ((2 * i + 1) * k) / (2.0L * n));
        ASSERT_NEAR(m[k * n + i], static_cast<double>(c), 1.2e-16) << n << " " << k << " " << i;
      }
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        double dot = 0;
        for (int i = 0; i < n; ++i) dot += m[a * n + i] * m[b * n + i];
        ASSERT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-14) << n;
      }
  }
}

// The split transform on lines of an array (eleven lines: a full set of lanes
// and a part) is the matrix's product, forward and transposed, for lengths
// split down to 1 or to an odd length; no length is refused but 0.
TEST(GroupedTransforms, PlanIsTheMatrixOnEveryLine) {
  for (int n : {1, 2, 3, 4, 6, 8, 12, 20, 32, 48, 64, 96}) {
    const std::vector<double> m = dct_matrix(n);
    const dct_plan plan(n);
    // Line q = o * 1 + 0 of 11, element i at q + i * 11 (stride 11, outer stride 1).
    const axis_lines a{n, 11, 11, 1, 1};
    std::vector<double> data(static_cast<std::size_t>(n) * 11);
    for (std::size_t e = 0; e < data.size(); ++e) data[e] = std::sin(1.3 * e) + 0.02 * e;
    for (bool inverse : {false, true}) {
      std::vector<double> got = data;
      plan.apply(a, inverse, got.data());
      for (int q = 0; q < 11; ++q)
        for (int k = 0; k < n; ++k) {
          double expected = 0;
          for (int i = 0; i < n; ++i) expected += (inverse ? m[i * n + k] : m[k * n + i]) * data[q + i * 11];
          ASSERT_NEAR(got[q + k * 11], expected, 1e-13) << n << " " << inverse << " " << q << " " << k;
        }
    }
  }
  EXPECT_THROW(dct_plan(0), std::invalid_argument);
}

TEST(GroupedTransforms, BlockDctInvertsAndKeepsEnergy) {
  const block_dct dct(4, 3, 2);
  std::vector<double> block(24);
  double energy = 0;
  for (int i = 0; i < 24; ++i) energy += (block[i] = std::sin(0.7 * i) + 0.1 * i) * block[i];
  const std::vector<double> original = block;
  dct.apply(block.data(), 1, false);
  double transformed = 0;
  for (double v : block) transformed += v * v;
  EXPECT_NEAR(transformed, energy, 1e-12);
  // The constant term: the sum over the block divided by sqrt(24).
  double sum = 0;
  for (double v : original) sum += v;
  EXPECT_NEAR(block[0], sum / std::sqrt(24.0), 1e-13);
  dct.apply(block.data(), 1, true);
  for (int i = 0; i < 24; ++i) EXPECT_NEAR(block[i], original[i], 1e-14);
}

// Blocks interleaved (element e of block j at e * 3 + j): each block's bits
// as if transformed alone.
TEST(GroupedTransforms, BlockDctOfAStackIsEachBlocks) {
  const block_dct dct(4, 3, 2);
  std::vector<double> stack(3 * 24), alone(24);
  for (int i = 0; i < 72; ++i) stack[i] = std::cos(0.3 * i * i) + 0.01 * i;
  for (bool inverse : {false, true}) {
    std::vector<double> expected = stack;
    for (int j = 0; j < 3; ++j) {
      for (int e = 0; e < 24; ++e) alone[e] = stack[e * 3 + j];
      dct.apply(alone.data(), 1, inverse);
      for (int e = 0; e < 24; ++e) expected[e * 3 + j] = alone[e];
    }
    std::vector<double> got = stack;
    dct.apply(got.data(), 3, inverse);
    for (int i = 0; i < 72; ++i) EXPECT_EQ(got[i], expected[i]) << inverse << " " << i;
  }
}

TEST(GroupedTransforms, KaiserWindow) {
  EXPECT_EQ(kaiser_window(1, 2.0), std::vector<double>{1.0});
  for (int n : {2, 4, 5}) {
    const std::vector<double> w = kaiser_window(n, 2.0);
    for (int i = 0; i < n; ++i) {
      const double t = (2.0 * i - (n - 1)) / (n - 1);
      const double expected = std::cyl_bessel_i(0.0, 2.0 * std::sqrt(1 - t * t)) / std::cyl_bessel_i(0.0, 2.0);
      EXPECT_NEAR(w[i], expected, 1e-6);
      EXPECT_EQ(w[i], w[n - 1 - i]);
    }
  }
  for (double v : kaiser_window(4, 0.0)) EXPECT_EQ(v, 1.0);
}

}  // namespace
