// The adaptive worker's distance arrangements give the bits of the shared
// kernels block_distance and centered_block_distance, inside and at the
// border, for every half-size path, on the plain and on the wider paths.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/cpu.h"
#include "voldenoise_local/voldenoise_local_distances.h"
#include "voldenoise_local/candidate_lanes.h"
#include "denoise_common/block_kernels.h"

using namespace voxbox::detail;  // the internals under test

namespace {

// Compares the stored bytes, so 0.0 and -0.0 count as different, which == would let pass, and a
// NaN matches a NaN of the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(voldenoise_local_distances, same_bits_as_shared_kernels) {
  const int32_t nx = 13, ny = 11, nz = 9;
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> value(-50.0, 150.0);
  std::vector<double> vol(nx * ny * nz), mean(nx * ny * nz);
  for (double &v : vol) v = value(rng);
  for (double &m : mean) m = value(rng);
  // Fields not assigned below stay zero or null, so the distance code can rely only on the
  // extents, the two maps and f.
  voldenoise_local_slab_task t{};
  t.nx = nx;
  t.ny = ny;
  t.nz = nz;
  t.volume = vol.data();
  t.mean_map = mean.data();
  for (int32_t f : {0, 1, 2, 3}) {
    t.f = f;
    const std::size_t side = 2 * f + 1;
    std::vector<double> centre_storage(2 * side * side * side);
    // Both halves point into centre_storage, which has to outlive c. For f = 3 the side is 7, so
    // each half holds 343 values.
    const centre_block c{centre_storage.data(), centre_storage.data() + side * side * side};
    // Centres inside and on the edge; candidate groups wherever they fit.
    struct position {
      int32_t x, y, z;
    };
    // With f = 3 the first block spans x 3..9, y 2..8 and z 1..7, all inside. The second sits in a
    // corner and leaves the volume on all three axes for every f above 0.
    for (const position centre : {position{6, 5, 4}, position{0, 10, 8}}) {
      const int32_t x = centre.x, y = centre.y, z = centre.z;
      // Has to run again for each f and centre before any distance is taken, since both
      // arrangements below read the centre from c.
      gather_centre_block(t, x, y, z, c);
      auto expect_shared = [&](int32_t x2, int32_t y2, int32_t z2, double plain, double centred) {
        EXPECT_TRUE(same_bits(plain, block_distance(vol.data(), x, y, z, x2, y2, z2, f, nx, ny, nz)))
            << "f=" << f << " " << x2 << "," << y2 << "," << z2;
        EXPECT_TRUE(same_bits(centred, centered_block_distance(vol.data(), mean.data(), x, y, z, x2,
                                                               y2, z2, f, nx, ny, nz)))
            << "f=" << f << " " << x2 << "," << y2 << "," << z2;
      };
      for (int32_t z2 = 0; z2 < nz; ++z2)
        for (int32_t y2 = 0; y2 < ny; ++y2) {
          for (int32_t x2 = 0; x2 + candidate_lanes <= nx; ++x2) {
            double plain[candidate_lanes], centred[candidate_lanes];
            // Testing the first and last lane is enough: the lanes between lie on the same row, so
            // their blocks are inside too.
            if (block_inside(x2, y2, z2, f, nx, ny, nz) &&
                block_inside(x2 + candidate_lanes - 1, y2, z2, f, nx, ny, nz))
              for (bool forced : {true, false}) {
                // Set before the pick, so that the choice is made under the setting being tested.
                // Ending on false leaves the override switched off.
                voxbox::detail::cpu::force_plain(forced);
                pick_group_distances(f)(t, c, x2, y2, z2, plain, centred);
                for (int l = 0; l < candidate_lanes; ++l)
                  expect_shared(x2 + l, y2, z2, plain[l], centred[l]);
              }
          }
          // Three candidates of a row at once, mirrored wherever needed.
          for (int32_t x2 = 0; x2 + 3 <= nx; x2 += 3) {
            const int32_t xs[] = {x2, x2 + 1, x2 + 2}, ys[] = {y2, y2, y2}, zs[] = {z2, z2, z2};
            double plain[candidate_lanes], centred[candidate_lanes];
            // Only the first three entries of the result arrays are compared, as the count passed
            // is 3.
            mirrored_distances(t, c, xs, ys, zs, 3, plain, centred);
            for (int l = 0; l < 3; ++l) expect_shared(xs[l], y2, z2, plain[l], centred[l]);
          }
        }
    }
  }
}

}  // namespace
