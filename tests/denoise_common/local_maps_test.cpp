// Local mean and variance maps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "denoise_common/local_maps.h"

using namespace voxbox::detail;  // the internals under test

namespace {

std::size_t idx(int x, int y, int z, int nx, int ny) { return x + nx * (y + ny * z); }

}  // namespace

TEST(LocalMaps, SingleBrightCentreOfThreeCubed) {
  std::vector<double> v(27, 0.0), mean(27), variance(27);
  v[idx(1, 1, 1, 3, 3)] = 27;
  double top = -1;
  local_mean_map(v.data(), 3, 3, 3, mean.data(), &top);
  local_variance_map(v.data(), mean.data(), 3, 3, 3, variance.data());
  EXPECT_EQ(top, 27.0);
  // The low edge mirrors onto the centre voxel, the high edge onto itself.
  EXPECT_EQ(mean[idx(1, 1, 1, 3, 3)], 1.0);
  EXPECT_EQ(mean[idx(0, 1, 1, 3, 3)], 2.0);
  EXPECT_EQ(mean[idx(2, 1, 1, 3, 3)], 1.0);
  EXPECT_EQ(mean[idx(0, 0, 0, 3, 3)], 8.0);
  EXPECT_EQ(mean[idx(2, 2, 2, 3, 3)], 1.0);
  EXPECT_EQ(variance[idx(1, 1, 1, 3, 3)], 27.0);
  EXPECT_EQ(variance[idx(0, 0, 0, 3, 3)], 809.0 / 7.0);
}

TEST(LocalMaps, ConstantVolumeHasItsValueAndNoVariance) {
  const int nx = 5, ny = 4, nz = 3;
  std::vector<double> v(nx * ny * nz, 2.5), mean(v.size()), variance(v.size());
  local_mean_map(v.data(), nx, ny, nz, mean.data());
  local_variance_map(v.data(), mean.data(), nx, ny, nz, variance.data());
  for (std::size_t p = 0; p < v.size(); ++p) {
    EXPECT_EQ(mean[p], 2.5);
    EXPECT_EQ(variance[p], 0.0);
  }
}

TEST(LocalMaps, SingleSliceMirrorsOntoItself) {
  // 3x3x1, only (1,1) is 9: every voxel's mean counts the slice three times.
  std::vector<double> v(9, 0.0), mean(9), variance(9);
  v[4] = 9;
  local_mean_map(v.data(), 3, 3, 1, mean.data());
  local_variance_map(v.data(), mean.data(), 3, 3, 1, variance.data());
  EXPECT_EQ(mean[4], 1.0);  // 3 * 9 / 27
  // (0,0) mirrors x and y onto 1: (1,1) counted 2*2*3 = 12 times.
  EXPECT_EQ(mean[0], 4.0);
  // The inner voxel: its 9 in-slice neighbours about the mean 1, divisor 8.
  EXPECT_EQ(variance[4], (8.0 * 8.0 + 8.0 * 1.0) / 8.0);
}

TEST(LocalMaps, SingleVoxelVarianceIsNotANumber) {
  const double v = 3;
  double mean = 0, variance = 0, top = -1;
  local_mean_map(&v, 1, 1, 1, &mean, &top);
  local_variance_map(&v, &mean, 1, 1, 1, &variance);
  EXPECT_EQ(mean, 3.0);
  EXPECT_EQ(top, 3.0);
  EXPECT_TRUE(std::isnan(variance));
}

TEST(LocalMaps, MaximumNeverBelowZeroAndSkipsNotANumber) {
  const std::vector<double> negative = {-3, -1, -2, -5};
  const std::vector<double> with_nan = {1, NAN, 4, 2};
  std::vector<double> mean(4);
  double top = -1;
  local_mean_map(negative.data(), 4, 1, 1, mean.data(), &top);
  EXPECT_EQ(top, 0.0);
  local_mean_map(with_nan.data(), 2, 2, 1, mean.data(), &top);
  EXPECT_EQ(top, 4.0);
}
