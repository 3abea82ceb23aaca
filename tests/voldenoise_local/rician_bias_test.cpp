// Bessel approximations, the Rician correction factor and the bias map.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "voldenoise_local/bessel.h"
#include "voldenoise_local/rician_bias.h"

using namespace voxbox::detail;  // the internals under test

namespace {

constexpr double coefficient = 0.3926990816875;

TEST(bessel, values_at_zero_and_symmetry) {
  EXPECT_EQ(bessel_i0(0.0), 1.0);
  EXPECT_EQ(bessel_i1(0.0), 0.0);
  for (double x : {0.3, 2.0, 3.75, 5.0, 40.0}) {
    EXPECT_EQ(bessel_i0(-x), bessel_i0(x)) << x;
    EXPECT_EQ(bessel_i1(-x), -bessel_i1(x)) << x;
  }
}

// The approximations hold to about 5 parts in 1e7 on both sides of the switch
// at 3.75; a wrong or misplaced coefficient is off by far more.
TEST(bessel, close_to_exact_values) {
  for (double x : {0.1, 0.5, 1.0, 2.0, 3.0, 3.7, 3.75, 4.0, 6.0, 10.0, 25.0, 100.0, 700.0}) {
    const double i0 = std::cyl_bessel_i(0.0, x);
    const double i1 = std::cyl_bessel_i(1.0, x);
    EXPECT_NEAR(bessel_i0(x) / i0, 1.0, 6e-7) << x;
    EXPECT_NEAR(bessel_i1(x) / i1, 1.0, 6e-7) << x;
  }
}

TEST(bessel, overflow_gives_infinity) {
  EXPECT_EQ(bessel_i0(900.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(bessel_i1(-900.0), -std::numeric_limits<double>::infinity());
}

TEST(rician_correction_factor, worked_values) {
  // theta = 0: a = 2, xi = 2 - c * 1 * 2 * 2.
  EXPECT_EQ(rician_correction_factor(0.0), 2.0 - coefficient * 4.0);
  EXPECT_NEAR(rician_correction_factor(0.0), 0.42920367325, 1e-15);
  EXPECT_NEAR(rician_correction_factor(10.0), 0.99495, 5e-6);
  // The factor only depends on theta squared.
  EXPECT_EQ(rician_correction_factor(-3.0), rician_correction_factor(3.0));
  // exp(-q/2) underflows to 0, xi = q + 2 > 10 is replaced by 1.
  EXPECT_EQ(rician_correction_factor(39.0), 1.0);
  // I0(q/4) overflows: 0 * inf is NaN, which passes both limits.
  EXPECT_TRUE(std::isnan(rician_correction_factor(60.0)));
  EXPECT_TRUE(std::isnan(rician_correction_factor(std::nan(""))));
}

TEST(rician_correction_factor, rises_towards_one) {
  double previous = rician_correction_factor(0.0);
  for (double theta = 0.5; theta <= 12.0; theta += 0.5) {
    const double xi = rician_correction_factor(theta);
    EXPECT_GT(xi, previous) << theta;
    EXPECT_LT(xi, 1.0 + 1e-6) << theta;
    previous = xi;
  }
}

TEST(rician_bias_map, per_voxel_rule) {
  // Voxels: smoothed 0 (left alone), mean 0 (theta 0), theta 60 (NaN -> 0),
  // an ordinary voxel with theta = 3.
  const std::vector<double> smoothed = {0.0, 5.0, 4.0, 4.0};
  const std::vector<double> mean = {7.0, 0.0, 120.0, 6.0};
  std::vector<double> noise = {0.0, 9.0, 9.0, 9.0};
  rician_bias_map(noise.data(), smoothed.data(), mean.data(), 2, 2, 1);
  EXPECT_EQ(noise[0], 0.0);
  EXPECT_EQ(noise[1], 2.0 * (5.0 / (2.0 - coefficient * 4.0)));
  EXPECT_NEAR(noise[1], 2.0 * 5.0 / 0.42920367325, 1e-12);
  EXPECT_EQ(noise[2], 0.0);
  EXPECT_EQ(noise[3], 2.0 * (4.0 / rician_correction_factor(3.0)));
}

}  // namespace
