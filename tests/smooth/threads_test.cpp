// The fused sweep's bands shared among threads give the bits of the plain
// passes for any band height and thread count; two windowsum calls at once
// from two threads, through the library and through the module, each give
// their own bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "embedded_host/embedded_host.h"
#include "smooth/box_filtering.h"
#include "smooth/box_filtering_fused.h"
#include "tests/at_once.h"
#include "voxbox/windowsum.h"

namespace eh = embedded_host;

namespace {

#if defined(__x86_64__)
TEST(WindowsumThreads, BandsOnAnyThreadCountGiveThePlainBits) {
  struct shape {
    std::size_t m, n, rv, rh;
  };
  // The third shape has rv 40 against m 33, a radius larger than the extent, and the last has both
  // radii 0.
  const shape shapes[] = {{257, 67, 3, 5}, {64, 300, 20, 2}, {33, 9, 40, 1}, {500, 17, 0, 0}};
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const shape &c : shapes) {
    std::vector<double> src(c.m * c.n);
    // About one value in 200 is NaN. The others are scaled by powers of two from 2^-30 to 2^29, so
    // adding them in another order would usually round differently and show up in the bits.
    for (double &v : src) v = rng() % 200 == 0 ? NAN : std::ldexp(unit(rng), int(rng() % 60) - 30);
    std::vector<double> expected(src.size()), work(src.size());
    box_filtering(c.m, c.n, expected.data(), src.data(), work.data(), c.rv, c.rh);
    const box_fused_columns columns = voxbox::cpu::has_avx2() ? box_fused_columns_avx2 : box_fused_columns_sse2;
    // A band of 40 exceeds both extents of the 33x9 shape, while bands of 1 give the threads the
    // most boundaries to share.
    for (std::size_t band_rows : {1, 2, 7, 40}) {
      for (std::size_t threads : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " bands of " << band_rows << ", " << threads
                                        << " threads");
        std::vector<double> dst(src.size());
        box_filtering_fused(c.m, c.n, dst.data(), src.data(), c.rv, c.rh, columns, {band_rows, threads});
        // Bytes are compared because NaN never equals itself under ==, and because == would let
        // -0.0 pass for 0.0.
        EXPECT_EQ(std::memcmp(dst.data(), expected.data(), dst.size() * sizeof(double)), 0);
      }
    }
  }
}
#endif

struct call_args {
  std::size_t m, n, rv, rh;
};
// The two calls differ in shape and radii, so bits mixed between them cannot go unnoticed. The
// second has rv 50 against m 40.
const call_args calls[2] = {{300, 211, 7, 3}, {40, 500, 50, 90}};

TEST(WindowsumThreads, TwoCallsAtOnceKeepTheirOwnBits) {
  std::vector<double> image[2];
  eh::array_ptr image_array[2];
  at_once::call library[2], module[2];
  eh::module m(eh::module_path("windowsum"));
  std::mt19937_64 rng(3);
  std::normal_distribution<double> g;
  for (int k = 0; k < 2; ++k) {
    const call_args c = calls[k];
    image[k].resize(c.m * c.n);
    for (double &v : image[k]) v = g(rng);
    image_array[k] = eh::make_double({c.m, c.n}, image[k]);
    // c and k are copied because they end with each loop pass, while the calls run after the loop.
    // The images, arrays and module are captured by reference and outlive both runs.
    library[k] = [&, c, k] {
      std::vector<double> out(c.m * c.n);
      voxbox::windowsum(image[k].data(), c.m, c.n, c.rv, c.rh, out.data());
      return out;
    };
    module[k] = [&, c, k] {
      const eh::call_result r = m.call(1, image_array[k], eh::make_scalar(double(c.rv)), eh::make_scalar(double(c.rh)));
      EXPECT_FALSE(r.failed) << r.message;
      // An ASSERT cannot be used in a lambda that returns a value, so a failed call is reported
      // above and returns an empty vector instead of reading an output.
      return r.failed ? std::vector<double>{} : eh::values_of(r.outputs[0].get());
    };
  }
  at_once::expect_own_bits(library[0], library[1]);
  // Both module calls go through the same loaded module m, so they would share whatever state it
  // keeps between calls.
  at_once::expect_own_bits(module[0], module[1]);
}

}  // namespace
