// Smoothing of the noise map: worked rows, zeros kept, and a slow reference
// that folds every window position by repeated reflection (so extents below
// the window's reach are covered too).
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voldenoise_local/noise_smoothing.h"

using namespace voxbox::detail;  // the internals under test

namespace {

std::int32_t fold(std::int32_t t, std::int32_t n) {
  while (t < 0 || t >= n) {
    if (t < 0) t = -t;
    if (t >= n) t = 2 * n - t - 1;
  }
  return t;
}

// One pass along axis (0 = x, 1 = y, 2 = z), written from the rule itself.
std::vector<double> reference_pass(const std::vector<double> &a, int axis, const int n[3]) {
  std::vector<double> b(a.size());
  for (int z = 0; z < n[2]; ++z)
    for (int y = 0; y < n[1]; ++y)
      for (int x = 0; x < n[0]; ++x) {
        const int at[3] = {x, y, z};
        auto index = [&](const int c[3]) { return c[0] + n[0] * (c[1] + n[1] * c[2]); };
        const int p = index(at);
        if (a[p] == 0) {
          b[p] = 0;
          continue;
        }
        double sum = 0;
        int count = 0;
        for (int k = -5; k <= 5; ++k) {
          int c[3] = {x, y, z};
          c[axis] = fold(c[axis] + k, n[axis]);
          if (a[index(c)] > 0) {
            sum += a[index(c)];
            ++count;
          }
        }
        b[p] = sum / (count > 0 ? count : 1);
      }
  return b;
}

std::vector<double> smooth(const std::vector<double> &noise, int nx, int ny, int nz) {
  std::vector<double> smoothed(noise.size(), -1.0), scratch(noise.size(), -1.0);
  smooth_noise_map(noise.data(), smoothed.data(), scratch.data(), noise_smoothing_radius, nx, ny,
                   nz);
  return smoothed;
}

TEST(smooth_noise_map, single_positive_voxel_stays_alone) {
  const int nx = 13, ny = 12, nz = 11;
  std::vector<double> noise(nx * ny * nz, 0.0);
  const int p = 6 + nx * (6 + ny * 5);
  noise[p] = 3.25;
  const std::vector<double> s = smooth(noise, nx, ny, nz);
  for (int i = 0; i < nx * ny * nz; ++i) ASSERT_EQ(s[i], i == p ? 3.25 : 0.0) << i;
}

TEST(smooth_noise_map, row_of_two_four_six_becomes_fours) {
  // Only positive values count: each of the three voxels averages 2, 4, 6.
  const int nx = 12, ny = 5, nz = 5;
  std::vector<double> noise(nx * ny * nz, 0.0);
  const int row = nx * (2 + ny * 2);
  noise[row + 4] = 2;
  noise[row + 5] = 4;
  noise[row + 6] = 6;
  const std::vector<double> s = smooth(noise, nx, ny, nz);
  for (int i = 0; i < nx * ny * nz; ++i) {
    const bool in_row = i >= row + 4 && i <= row + 6;
    ASSERT_EQ(s[i], in_row ? 4.0 : 0.0) << i;
  }
}

TEST(smooth_noise_map, matches_reference_bit_for_bit) {
  // Extents below 5 make the window fold more than once.
  const int shapes[][3] = {{14, 9, 7}, {1, 1, 1}, {3, 2, 4}, {6, 1, 12}, {5, 5, 5}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> value(0.0, 10.0);
  for (const auto &n : shapes) {
    const int count = n[0] * n[1] * n[2];
    std::vector<double> noise(count);
    for (double &v : noise) v = value(rng) < 4.0 ? 0.0 : value(rng);
    std::vector<double> expected = reference_pass(noise, 0, n);
    expected = reference_pass(expected, 1, n);
    expected = reference_pass(expected, 2, n);
    const std::vector<double> got = smooth(noise, n[0], n[1], n[2]);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(got[i], expected[i]) << n[0] << "x" << n[1] << "x" << n[2] << " at " << i;
  }
}

}  // namespace
