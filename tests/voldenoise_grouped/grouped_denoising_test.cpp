// voldenoise_grouped removes noise: a smooth volume with Gaussian noise (and
// its Rician magnitudes), the pilot the clean volume with a little noise; and
// with the Rician switch on, the magnitudes' bias.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "voxbox/grouped.h"

namespace {

double rmse(const std::vector<double> &a, const std::vector<double> &b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s / a.size());
}

TEST(GroupedDenoising, LowersTheError) {
  const int32_t n = 24;
  const double sigma = 8;
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal;
  std::vector<double> clean, pilot;
  for (int32_t z = 0; z < n; ++z)
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        const bool disc = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 36;
        clean.push_back(60 + 30 * std::sin(0.25 * x) * std::cos(0.2 * y) + 0.8 * z + (disc ? 40 : 0));
        pilot.push_back(clean.back() + 0.5 * normal(rng));
      }
  for (bool rician : {false, true}) {
    SCOPED_TRACE(rician ? "rician" : "gaussian");
    std::vector<double> noisy(clean.size()), out(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const double a = clean[i] + sigma * normal(rng);
      noisy[i] = rician ? std::hypot(a, sigma * normal(rng)) : a;
    }
    voxbox::voldenoise_grouped_params p{sigma, rician};
    voxbox::voldenoise_grouped({noisy.data(), n, n, n}, pilot.data(), p, out.data());
    const double before = rmse(noisy, clean), after = rmse(out, clean);
    EXPECT_LT(after, 0.25 * before) << before << " -> " << after;
  }
}

// A flat amplitude of 1.5 sigma, where magnitudes are biased by about a third
// of sigma: the switch on takes the bias away, the switch off keeps it.
TEST(GroupedDenoising, RicianSwitchRemovesTheBias) {
  const int32_t n = 20;
  const double sigma = 4, amplitude = 1.5 * sigma;
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal;
  std::vector<double> noisy(n * n * n), pilot(noisy.size(), amplitude), out(noisy.size());
  for (double &m : noisy) m = std::hypot(amplitude + sigma * normal(rng), sigma * normal(rng));
  for (bool rician : {false, true}) {
    voxbox::voldenoise_grouped({noisy.data(), n, n, n}, pilot.data(), {sigma, rician}, out.data());
    double mean = 0;
    for (double v : out) mean += v / out.size();
    if (rician)
      EXPECT_NEAR(mean, amplitude, 0.03 * sigma);
    else
      EXPECT_GT(mean, amplitude + 0.25 * sigma);
  }
}

}  // namespace
