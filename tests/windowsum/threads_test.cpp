// Two windowsum calls at once from two threads, through the library and
// through the module, each give their own bits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "tests/at_once.h"
#include "voxbox/windowsum.h"

namespace eh = embedded_host;

namespace {

struct call_args {
  std::size_t m, n, rv, rh;
};
// The two calls differ in shape and in both radii, so their results cannot be mistaken for each
// other. In the second, rv = 50 exceeds the 40 rows, so each window spans whole columns.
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
    // The loop's locals c and k are captured by value because the lambda is called after the
    // iteration that made them has ended.
    library[k] = [&, c, k] {
      std::vector<double> out(c.m * c.n);
      voxbox::windowsum(image[k].data(), c.m, c.n, c.rv, c.rh, out.data());
      return out;
    };
    module[k] = [&, c, k] {
      const eh::call_result r = m.call(1, image_array[k], eh::make_scalar(double(c.rv)), eh::make_scalar(double(c.rh)));
      EXPECT_FALSE(r.failed) << r.message;
      // An ASSERT cannot be used in a lambda that returns a value, so a failed call gives an empty
      // vector and outputs[0] is not touched.
      return r.failed ? std::vector<double>{} : eh::values_of(r.outputs[0].get());
    };
  }
  at_once::expect_own_bits(library[0], library[1]);
  at_once::expect_own_bits(module[0], module[1]);
}

}  // namespace
