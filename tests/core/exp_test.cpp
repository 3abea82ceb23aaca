// exp_cr against mpmath's correctly rounded results (make_exp_reference.py):
// thresholds, subnormal results, the hardest arguments known and a million
// arguments over the whole range, the fast and the accurate path each on its
// own; the special values of the C standard; the array form bit for bit
// against the scalar one, with and without AVX2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/exp.h"
#include "core/exp_paths.h"

using namespace voxbox::detail;  // the internals under test

namespace {

using voxbox::detail::exp_cr;
using voxbox::detail::exp_cr_array;
namespace detail = voxbox::detail::exp_paths;

constexpr double inf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

struct reference_case {
  double x;
  double expected;
};

std::string data_path(const char *name) { return std::string(EXP_TEST_DATA_DIR) + "/" + name; }

std::vector<reference_case> read_cases() {
  std::ifstream in(data_path("exp_cases.txt"));
  EXPECT_TRUE(in.good());
  std::vector<reference_case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::uint64_t x, y;
    std::istringstream(line) >> std::hex >> x >> y;
    cases.push_back({from_bits(x), from_bits(y)});
  }
  return cases;
}

// make_exp_reference.py's arguments: splitmix64 outputs mapped by kind.
double reference_argument(std::uint64_t i, std::uint64_t z) {
  const double unit = double(z >> 11) * 0x1p-53;
  switch (i % 8) {
    case 0: case 1: return -746.0 + 1457.0 * unit;
    case 2: case 3: return -40.0 * unit;
    case 4: case 5:
      return from_bits((z >> 63) << 63 | (963 + ((z >> 52) & 63)) << 52 | (z & ((std::uint64_t(1) << 52) - 1)));
    case 6: return -746.0 + 46.0 * unit;
    default: return 700.0 + 10.0 * unit;
  }
}

// The one double with the given low byte among the 256 nearest to approx;
// approx is within 127 ulps of it.
double expand(double approx, unsigned char low) {
  const std::int64_t near = std::int64_t(bits(approx));
  const std::int64_t base = (near & ~std::int64_t(0xff)) | low;
  std::int64_t best = base;
  for (std::int64_t c : {base - 256, base + 256})
    if (c >= 0 && std::llabs(c - near) < std::llabs(best - near)) best = c;
  return from_bits(std::uint64_t(best));
}

// The million reference arguments with e^x, its bits completed from the C
// library's exp.
const std::vector<reference_case> &million() {
  static const std::vector<reference_case> cases = [] {
    std::ifstream in(data_path("exp_reference.bin"), std::ios::binary);
    const std::string low((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(low.size(), 1000000u);
    std::vector<reference_case> v;
    std::uint64_t state = 0x5EED;
    for (std::size_t i = 0; i < low.size(); ++i) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      const double x = reference_argument(i, z);
      v.push_back({x, expand(std::exp(x), static_cast<unsigned char>(low[i]))});
    }
    return v;
  }();
  return cases;
}

bool in_accurate_domain(double x) { return x >= detail::min_arg && x <= detail::max_arg; }

// Every reference case through exp_cr and, on its domain, the accurate path
// alone; returns the number of mismatches, the first few reported.
int check(const std::vector<reference_case> &cases) {
  int bad = 0;
  for (const reference_case &c : cases) {
    const double got = exp_cr(c.x);
    const double accurate = in_accurate_domain(c.x) ? detail::accurate_path(c.x) : c.expected;
    if (bits(got) != bits(c.expected) || bits(accurate) != bits(c.expected)) {
      if (++bad <= 10)
        ADD_FAILURE() << std::hexfloat << "x = " << c.x << ": expected " << c.expected << ", exp_cr " << got
                      << ", accurate path " << accurate;
    }
  }
  return bad;
}

// The accurate path's value before rounding, within its bound of 2^-154
// relative: what makes its rounding correct on the hardest arguments, whose
// reduced argument the reference cases leave small.
TEST(exp_cr, accurate_value_within_its_bound) {
  std::ifstream in(data_path("exp_values.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++lines;
    std::uint64_t x_bits;
    int e;
    std::string m_hex;
    std::istringstream(line) >> std::hex >> x_bits >> std::dec >> e >> m_hex;
    const std::uint64_t m[3] = {std::stoull(m_hex.substr(32, 16), nullptr, 16),
                                std::stoull(m_hex.substr(16, 16), nullptr, 16),
                                std::stoull(m_hex.substr(0, 16), nullptr, 16)};
    detail::scaled_exp s = detail::accurate_value(from_bits(x_bits));
    if (!((s.v[2] >> 62) & 1)) {  // V < 1: as m, in [1, 2)
      s.v[2] = s.v[2] << 1 | s.v[1] >> 63;
      s.v[1] = s.v[1] << 1 | s.v[0] >> 63;
      s.v[0] <<= 1;
      --s.e;
    }
    // |m - v| < 2^-154 2^191 = 2^37 units: the top limbs equal up to a borrow.
    std::uint64_t diff[3], borrow = 0;
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t t = m[i] - borrow;
      diff[i] = t - s.v[i];
      borrow = (m[i] < borrow) + (t < s.v[i]);
    }
    const bool negative = diff[2] >> 63;
    const std::uint64_t low = negative ? -diff[0] : diff[0];
    const bool high_clear = negative ? diff[0] && diff[1] == ~std::uint64_t(0) && diff[2] == ~std::uint64_t(0)
                                     : diff[1] == 0 && diff[2] == 0;
    EXPECT_TRUE(s.e == e && high_clear && low < (std::uint64_t(1) << 37)) << line;
  }
  EXPECT_GT(lines, 0);
}

TEST(exp_cr, special_values) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double min_sub = std::numeric_limits<double>::denorm_min();
  const struct {
    double x, expected;
  } table[] = {
      {0.0, 1.0},
      {-0.0, 1.0},
      {min_sub, 1.0},
      {-min_sub, 1.0},
      {0x1p-53, 1.0 + 0x1p-52},  // e^x just above the midpoint 1 + 2^-53
      {-0x1p-54, 1.0},           // just above the midpoint 1 - 2^-54
      {1.0, 0x1.5bf0a8b145769p+1},
      {inf, inf},
      {-inf, 0.0},
      {std::numeric_limits<double>::max(), inf},
      {std::numeric_limits<double>::lowest(), 0.0},
      {1000.0, inf},
      {-1000.0, 0.0},
  };
  for (const auto &c : table) {
    EXPECT_EQ(bits(exp_cr(c.x)), bits(c.expected)) << std::hexfloat << c.x;
    double y;
    exp_cr_array(&c.x, &y, 1);
    EXPECT_EQ(bits(y), bits(c.expected)) << std::hexfloat << c.x;
  }
  const double signalling = std::numeric_limits<double>::signaling_NaN();
  for (double x : {nan, -nan, signalling}) {
    const double y = exp_cr(x);
    EXPECT_TRUE(std::isnan(y));
    EXPECT_TRUE(bits(y) & (std::uint64_t(1) << 51)) << "not quiet";
  }
}

TEST(exp_cr, thresholds_subnormals_and_hardest_cases) {
  const std::vector<reference_case> cases = read_cases();
  ASSERT_FALSE(cases.empty());
  EXPECT_EQ(check(cases), 0);
}

TEST(exp_cr, million_arguments_over_the_range) {
  EXPECT_EQ(check(million()), 0);
  // The rounding test lets only a few in 10^5 through to the accurate path.
  std::size_t in_domain = 0, undecided = 0;
  for (const reference_case &c : million()) {
    if (c.x < detail::fast_min || c.x > detail::fast_max) continue;
    double y;
    ++in_domain;
    undecided += !detail::fast_path(c.x, &y);
  }
  EXPECT_LT(undecided, in_domain / 10000);
}

// Beyond the reference: whenever the fast path decides, it agrees with the
// accurate path, on arguments drawn to stress its error bound.
TEST(exp_cr, fast_path_agrees_with_accurate_path) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> domain(detail::fast_min, detail::fast_max), weight(-40.0, 0.0);
  int bad = 0;
  for (int i = 0; i < (1 << 21); ++i) {
    const double x = i % 2 ? domain(rng) : weight(rng);
    double y;
    if (detail::fast_path(x, &y) && bits(y) != bits(detail::accurate_path(x)) && ++bad <= 10)
      ADD_FAILURE() << std::hexfloat << "x = " << x;
  }
  EXPECT_EQ(bad, 0);
}

// The array form against exp_cr on every argument above, random bit patterns
// (NaN payloads, infinities, subnormals) and lengths that leave a partial
// vector, in place or not, whichever path the processor takes.
TEST(exp_cr_array, same_bits_as_scalar) {
  std::vector<double> x;
  for (const reference_case &c : read_cases()) x.push_back(c.x);
  for (const reference_case &c : million()) x.push_back(c.x);
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100000; ++i) x.push_back(from_bits(rng()));
  std::vector<double> expected(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) expected[i] = exp_cr(x[i]);

  for (bool plain : {false, true}) {
    voxbox::detail::cpu::force_plain(plain);
    for (std::size_t n : {x.size(), std::size_t(7), std::size_t(2), std::size_t(0)}) {
      std::vector<double> y(n, -1.0);
      exp_cr_array(x.data(), y.data(), n);
      EXPECT_TRUE(n == 0 || std::memcmp(y.data(), expected.data(), n * sizeof(double)) == 0)
          << "plain " << plain << ", n " << n;
    }
    std::vector<double> in_place(x.begin() + 3, x.end());
    exp_cr_array(in_place.data(), in_place.data(), in_place.size());
    EXPECT_EQ(std::memcmp(in_place.data(), expected.data() + 3, in_place.size() * sizeof(double)), 0)
        << "in place, plain " << plain;
  }
  voxbox::detail::cpu::force_plain(false);
}

}  // namespace
