// Two eigpairfield calls at once from two threads, through the library and
// through the module, each give their own bits: the cap and the tolerance of
// one call never reach the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "tests/at_once.h"
#include "voxbox/eigpair.h"

namespace eh = embedded_host;

namespace {

constexpr std::size_t M = 120, N = 90;

// Same matrices, different limits and start modes: a tight tolerance with a
// high cap from the default start, and a loose one with a low cap from
// explicit starts.
struct call_args {
  std::uint64_t cap;
  double tolerance;
  bool warm;
};
const call_args calls[2] = {{200, 1e-12, true}, {5, 1e-2, false}};

TEST(EigpairfieldThreads, TwoCallsAtOnceKeepTheirOwnBits) {
  std::vector<double> a[9], s[3];
  std::mt19937_64 rng(8);
  std::normal_distribution<double> g;
  for (auto &v : a) {
    v.resize(M * N);
    for (double &x : v) x = g(rng);
  }
  for (auto &v : s) {
    v.resize(M * N);
    for (double &x : v) x = g(rng);
  }
  std::vector<eh::array_ptr> held;
  for (auto &v : a) held.push_back(eh::make_double({M, N}, v));
  for (auto &v : s) held.push_back(eh::make_double({M, N}, v));
  const eh::array_ptr none = eh::make_double({0, 0});
  eh::module m(eh::module_path("eigpairfield"));

  at_once::call library[2], module[2];
  for (int k = 0; k < 2; ++k) {
    const call_args c = calls[k];
    library[k] = [&, c] {
      std::vector<double> out(4 * M * N);
      voxbox::eigpair_field f{out.data(), out.data() + M * N, out.data() + 2 * M * N, out.data() + 3 * M * N,
                              {}, nullptr, nullptr, nullptr, M, N};
      for (int p = 0; p < 9; ++p) f.a[p] = a[p].data();
      if (!c.warm) f.sx = s[0].data(), f.sy = s[1].data(), f.sz = s[2].data();
      voxbox::eigpairfield(f, c.cap, c.tolerance);
      return out;
    };
    module[k] = [&, c] {
      std::vector<const mxArray *> in;
      for (int p = 0; p < 9; ++p) in.push_back(held[p].get());
      for (int p = 0; p < 3; ++p) in.push_back(c.warm ? none.get() : held[9 + p].get());
      const eh::array_ptr cap = eh::make_scalar(double(c.cap)), tolerance = eh::make_scalar(c.tolerance);
      in.push_back(cap.get());
      in.push_back(tolerance.get());
      const eh::call_result r = m.call(4, in);
      EXPECT_FALSE(r.failed) << r.message;
      std::vector<double> out;
      if (r.failed) return out;
      for (const eh::array_ptr &o : r.outputs) {
        const std::vector<double> v = eh::values_of(o.get());
        out.insert(out.end(), v.begin(), v.end());
      }
      return out;
    };
  }
  at_once::expect_own_bits(library[0], library[1]);
  at_once::expect_own_bits(module[0], module[1]);
}

}  // namespace
