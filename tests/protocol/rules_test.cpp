// The conversions under every check: nothing that has no integer form reaches
// an integer, and counts that overflow are caught.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/arg_rules.h"

using namespace voxbox::detail;  // the internals under test

namespace {

using namespace voxbox::detail::rules;

TEST(Rules, ConversionsRejectWhatHasNoIntegerForm) {
  struct row {
    double v;
    bool ok;
    std::size_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const row rows[] = {
      {2.9, true, 2},   {-0.5, true, 0},  {0.0, true, 0},          {-1.0, false, 0},
      {NAN, false, 0},  {inf, false, 0},  {-inf, false, 0},        {1e300, false, 0},
      {18446744073709551616.0, false, 0}, {100.0, true, 100},      {101.0, false, 0},
  };
  for (const row &r : rows) {
    std::size_t out = 12345;
    EXPECT_EQ(truncate_to_size(r.v, 100, &out), r.ok) << r.v;
    if (r.ok) {
      EXPECT_EQ(out, r.expected) << r.v;
    }
  }
  // The largest double below 2^w (w the size type's width) still converts.
  const double top = std::nextafter(std::ldexp(1.0, std::numeric_limits<std::size_t>::digits), 0.0);
  std::size_t big = 0;
  EXPECT_TRUE(truncate_to_size(top, std::numeric_limits<std::size_t>::max(), &big));
  EXPECT_EQ(big, static_cast<std::size_t>(top));
}

TEST(Rules, CountsOverflowIntoFailure) {
  std::size_t count = 1;
  voxbox::arg empty{voxbox::value_class::double_, false, false, {3, 0, 5}, nullptr};
  EXPECT_TRUE(element_count(empty, &count));
  EXPECT_EQ(count, 0u);
  // Two extents of 2^(w/2 + 1), w the size type's width.
  const std::size_t half = std::size_t(1) << (std::numeric_limits<std::size_t>::digits / 2 + 1);
  voxbox::arg huge{voxbox::value_class::double_, false, false, {half, half}, nullptr};
  EXPECT_FALSE(element_count(huge, &count));
  EXPECT_FALSE(checked_mul(half, half, &count));
}

TEST(Rules, ScalarsAreReadByTheirClass) {
  const std::int64_t big = -(std::int64_t(1) << 40);
  const unsigned char yes = 1;
  const float third = 1.0f / 3;
  double v = 0;
  EXPECT_TRUE(read_scalar({voxbox::value_class::int64, false, false, {1, 1}, &big}, &v));
  EXPECT_EQ(v, -1099511627776.0);
  EXPECT_TRUE(read_scalar({voxbox::value_class::logical, false, false, {1, 1}, &yes}, &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_TRUE(read_scalar({voxbox::value_class::single, false, false, {1, 1}, &third}, &v));
  EXPECT_EQ(v, static_cast<double>(third));
}

}  // namespace
