// What the grouped filter's library tests share: test volumes and their
// pilots, parameters in one line, and the comparison of bits.
#ifndef VOXBOX_TESTS_VOLDENOISE_GROUPED_GROUPED_VOLUMES_H
#define VOXBOX_TESTS_VOLDENOISE_GROUPED_GROUPED_VOLUMES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "voxbox/grouped.h"

namespace grouped_test {

// Structure plus deterministic noise, positive; the pilot a smoother copy.
struct volume_pair {
  std::vector<double> data, pilot;
};
inline volume_pair make_volumes(int32_t nx, int32_t ny, int32_t nz, double noise) {
  volume_pair v;
  uint32_t s = 12345;
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t y = 0; y < ny; ++y)
      for (int32_t x = 0; x < nx; ++x) {
        s = s * 1664525u + 1013904223u;
        const double u = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        const double clean = 20 + (x < nx / 2 ? 10 : 30) + 5 * std::sin(0.5 * y + 0.3 * z);
        v.data.push_back(clean + noise * u);
        v.pilot.push_back(clean + 0.1 * noise * u);
      }
  return v;
}

inline voxbox::voldenoise_grouped_params params(double sigma, bool rician, int32_t block, int32_t step,
                                                int32_t radius, int32_t group, double beta = 2.0) {
  voxbox::voldenoise_grouped_params p{sigma, rician};
  p.block_size = block, p.step = step, p.search_radius = radius, p.group_size = group, p.kaiser_beta = beta;
  return p;
}

// "" when a and b hold the same bits, else the first voxel that differs.
inline std::string difference(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0)
      return "voxel " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
  return "";
}

}  // namespace grouped_test

#endif
