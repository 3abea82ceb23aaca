// The Rician variance-stabilising table: the Rice moments it is built from,
// the stabilised deviation, the unbiased inverse, and the large-amplitude
// shape.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "voldenoise_grouped/rician_vst.h"

using namespace voxbox::detail;  // the internals under test

namespace {

constexpr double pi = 3.141592653589793;  // M_PI is POSIX's, not the C++ library's

// E[M] for M ~ Rice(nu, 1), in closed form.
double rice_mean(double nu) {
  const double q = nu * nu / 4;
  return std::sqrt(pi / 2) * std::exp(-q) *
         ((1 + 2 * q) * std::cyl_bessel_i(0.0, q) + 2 * q * std::cyl_bessel_i(1.0, q));
}

TEST(RicianVst, KnotsAreTheRiceMeans) {
  const rician_vst_table &t = rician_vst();
  ASSERT_EQ(t.knot.size(), t.amplitude.size() + 1);
  EXPECT_EQ(t.knot[0], 0.0);
  for (std::size_t j = 0; j <= 96; j += 4) EXPECT_NEAR(t.knot[j + 1], rice_mean(t.amplitude[j]), 2e-6) << j;
}

TEST(RicianVst, DeviationIsStabilised) {
  const rician_vst_table &t = rician_vst();
  for (std::size_t j = 0; j < t.deviation.size(); ++j) {
    EXPECT_GT(t.deviation[j], 0.96) << t.amplitude[j];
    EXPECT_LT(t.deviation[j], 1.06) << t.amplitude[j];
  }
  EXPECT_NEAR(t.deviation.back(), 1.0, 1e-4);
}

// Sampled magnitudes, independently of the quadrature: the transformed
// values' mean and deviation are the table's.
TEST(RicianVst, SampledMomentsMatchTheTable) {
  const rician_vst_table &t = rician_vst();
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal;
  for (double nu : {0.0, 1.0, 2.5, 6.0}) {
    const int samples = 200000;
    double sum = 0, squares = 0;
    for (int i = 0; i < samples; ++i) {
      const double a = nu + normal(rng), b = normal(rng);
      const double f = vst_forward(t, std::sqrt(a * a + b * b));
      sum += f;
      squares += f * f;
    }
    const double mean = sum / samples, sd = std::sqrt(squares / samples - mean * mean);
    EXPECT_NEAR(mean, vst_expected(t, nu), 0.01) << nu;
    EXPECT_NEAR(sd, t.deviation[static_cast<std::size_t>(nu * 16)], 0.01) << nu;
  }
}

// Amplitudes between and beyond the table's: the inverse of the expected
// transformed value (by quadrature at that amplitude) gives it back.
TEST(RicianVst, InverseIsUnbiased) {
  const rician_vst_table &t = rician_vst();
  const struct {
    double nu, tolerance;
  } cases[] = {{0.3, 5e-3},  {0.77, 2e-3},  {1.7, 1e-3},  {2.9, 1e-3},   {5.55, 1e-3},
               {12.3, 1e-3}, {40.1, 1e-3},  {47.97, 1e-3}, {60.0, 1e-3}, {150.0, 1e-3}};
  for (const auto &c : cases) {
    const double mean = vst_moments_at(t, c.nu).mean;
    EXPECT_NEAR(vst_inverse(t, mean), c.nu, c.tolerance) << c.nu;
    EXPECT_NEAR(vst_expected(t, c.nu), mean, 1e-3) << c.nu;
  }
  EXPECT_EQ(vst_inverse(t, t.expected[0] - 1), 0.0);
  EXPECT_EQ(vst_expected(t, -3.0), t.expected[0]);
  for (std::size_t j = 1; j < t.expected.size(); ++j) ASSERT_GT(t.expected[j], t.expected[j - 1]) << j;
}

// Far above the noise the transform is the identity shifted: slope 1 (the
// exact slope, 1 / sd[M], is about 1 + 1 / (4 nu^2), so from 30 on the shift
// moves by less than 1 / 120), and the expected transformed value follows
// the amplitude.
TEST(RicianVst, LargeAmplitudesKeepTheIdentityShape) {
  const rician_vst_table &t = rician_vst();
  for (double m : {30.0, 45.0, 100.0, 1000.0}) {
    EXPECT_NEAR(vst_forward(t, m + 1) - vst_forward(t, m), 1.0, 1e-3) << m;
    EXPECT_NEAR((vst_forward(t, m) - m) - (vst_forward(t, 30.0) - 30.0), 0.0, 1.0 / 120) << m;
  }
  for (double nu : {30.0, 47.0, 200.0})
    EXPECT_NEAR(vst_expected(t, nu + 1) - vst_expected(t, nu), 1.0, 1e-3) << nu;
  EXPECT_LT(vst_forward(t, -1.0), 0.0);
}

}  // namespace
