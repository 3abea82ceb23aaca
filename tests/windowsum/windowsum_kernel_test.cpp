// The box filter kernels and windowsum: worked sums to the bit, how NaN and
// infinities spread through the running sums, windows larger than the image,
// the fused sweep of every instruction set held to the bits of the plain two
// passes, and the public passes on chunks to the bits of the whole call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "windowsum/windowsum_plain.h"
#include "windowsum/windowsum_fused.h"
#include "voxbox/windowsum.h"

using namespace voxbox::detail;  // the internals under test

namespace {

using image = std::vector<double>;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A NaN with the sign bit and a payload, and the one every NaN result becomes.
double odd_nan() {
  const std::uint64_t bits = 0xfff8000000001234ull;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
bool is_positive_quiet_nan(double v) {
  const double want = __builtin_nan("");
  return std::memcmp(&v, &want, sizeof v) == 0;
}

image plain(std::size_t m, std::size_t n, const image &src, std::size_t rv, std::size_t rh) {
  image dst(m * n), work(m * n, -7.0);  // the work array's content on entry must not matter
  windowsum_plain(m, n, dst.data(), src.data(), work.data(), rv, rh);
  return dst;
}

image fused(std::size_t m, std::size_t n, const image &src, std::size_t rv, std::size_t rh) {
  image dst(m * n);
  voxbox::windowsum(src.data(), m, n, rv, rh, dst.data());
  return dst;
}

// The column loops this processor can run, by name.
struct column_loop {
  const char *name;
  windowsum_fused_columns columns;
};
std::vector<column_loop> column_loops() {
  std::vector<column_loop> loops;
#if defined(__x86_64__)
  if (voxbox::detail::cpu::has_sse2()) loops.push_back({"SSE2", windowsum_fused_columns_sse2});
  if (voxbox::detail::cpu::has_avx2()) loops.push_back({"AVX2", windowsum_fused_columns_avx2});
#endif
  return loops;
}

// Sum over the window clipped to the image, added in no particular order:
// exact for integer-valued images.
image brute_force(std::size_t m, std::size_t n, const image &src, std::size_t rv, std::size_t rh) {
  image dst(m * n);
  for (std::size_t x = 0; x < n; ++x)
    for (std::size_t y = 0; y < m; ++y)
      for (std::size_t xx = 0; xx < n; ++xx)
        for (std::size_t yy = 0; yy < m; ++yy)
          if (yy + rv >= y && yy <= y + rv && xx + rh >= x && xx <= x + rh) dst[y + m * x] += src[yy + m * xx];
  return dst;
}

bool same_bits(const image &a, const image &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Column-major 3 x 4 image holding 1 ... 12 in storage order.
const image twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct worked_case {
  const char *name;
  std::size_t m, n;
  image src;
  std::size_t rv, rh;
  image expected;  // column-major
};

const worked_case worked_cases[] = {
    {"ones 3x3 give in-image counts", 3, 3, image(9, 1.0), 1, 1, {4, 6, 4, 6, 9, 6, 4, 6, 4}},
    {"1..12, radii 1 and 1", 3, 4, twelve, 1, 1, {12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}},
    {"1..12, radii 1 and 0", 3, 4, twelve, 1, 0, {3, 6, 5, 9, 15, 11, 15, 24, 17, 21, 33, 23}},
    {"1..12, radii 0 and 1", 3, 4, twelve, 0, 1, {5, 7, 9, 12, 15, 18, 21, 24, 27, 17, 19, 21}},
    // Differences of running sums, not a copy: 1e16 + 1 rounds to 1e16.
    {"radius 0 subtracts running sums", 2, 1, {1e16, 1}, 0, 0, {1e16, 0}},
    {"one row: filtered along it only", 1, 4, {1, 2, 3, 4}, 0, 1, {3, 6, 9, 7}},
    // Exactly 2 rv + 1 rows: no middle section.
    {"column of 2 rv + 1 rows", 5, 1, {1, 2, 3, 4, 5}, 2, 0, {6, 10, 15, 14, 12}},
    {"window taller and wider than the image", 2, 3, {1, 2, 3, 4, 5, 6}, 5, 7, image(6, 21.0)},
    {"window taller than the image only", 2, 3, {1, 2, 3, 4, 5, 6}, 4, 0, {3, 3, 7, 7, 11, 11}},
    {"radii at the size limit", 2, 2, {1, 2, 3, 4}, SIZE_MAX, SIZE_MAX, image(4, 10.0)},
    {"empty image", 0, 3, {}, 1, 1, {}},
};

TEST(BoxFiltering, WorkedSumsToTheBit) {
  for (const worked_case &c : worked_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(plain(c.m, c.n, c.src, c.rv, c.rh), c.expected));
    EXPECT_TRUE(same_bits(fused(c.m, c.n, c.src, c.rv, c.rh), c.expected));
  }
}

TEST(BoxFiltering, VerticalPassAloneSumsColumns) {
  image dst(12), work(3);  // one column of work serves every column
  windowsum_vdir(3, 4, dst.data(), twelve.data(), work.data(), 1);
  EXPECT_TRUE(same_bits(dst, {3, 6, 5, 9, 15, 11, 15, 24, 17, 21, 33, 23}));
}

TEST(BoxFiltering, BothPassesWorkInPlace) {
  image buf = twelve, work(12);
  windowsum_vdir(3, 4, buf.data(), buf.data(), work.data(), 1);
  windowsum_hdir(3, 4, buf.data(), buf.data(), work.data(), 1);
  EXPECT_TRUE(same_bits(buf, {12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}));
}

// A NaN or infinity enters every running sum after it, so it reaches every
// element at or after the first one whose window touches it, in both
// directions; an infinity stays an infinity where the window holds it and
// cancels to NaN where it is subtracted out.
TEST(BoxFiltering, NanAndInfinitySpreadDownAndRightOfTheirWindows) {
  const std::size_t m = 9, n = 8, y0 = 4, x0 = 3, rv = 1, rh = 2;
  for (double special : {nan, odd_nan(), inf, -inf}) {
    SCOPED_TRACE(special);
    image src(m * n, 1.0);
    src[y0 + m * x0] = special;
    for (const image &dst : {plain(m, n, src, rv, rh), fused(m, n, src, rv, rh)}) {
      for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = 0; y < m; ++y) {
          const double v = dst[y + m * x];
          const bool after = y + rv >= y0 && x + rh >= x0;
          const bool holds = after && y <= y0 + rv && x <= x0 + rh;
          if (!after)
            EXPECT_TRUE(std::isfinite(v)) << y << "," << x;
          else if (holds && !std::isnan(special))
            EXPECT_EQ(v, special) << y << "," << x;
          else
            EXPECT_TRUE(is_positive_quiet_nan(v)) << y << "," << x;
        }
    }
  }
}

TEST(BoxFiltering, IntegerImagesGiveTheClippedWindowSumsForAnyShapeAndRadii) {
  std::mt19937_64 rng(11);
  for (std::size_t m : {1, 2, 3, 7}) {
    for (std::size_t n : {1, 2, 5, 8}) {
      image src(m * n);
      for (double &v : src) v = double(int(rng() % 41) - 20);
      for (std::size_t rv : {0, 1, 2, 3, 9}) {
        for (std::size_t rh : {0, 1, 3, 4, 20}) {
          SCOPED_TRACE(testing::Message() << m << "x" << n << " rv " << rv << " rh " << rh);
          EXPECT_TRUE(same_bits(plain(m, n, src, rv, rh), brute_force(m, n, src, rv, rh)));
        }
      }
    }
  }
}

// Values of mixed magnitude make any change in the order of additions show in
// the last bits; NaNs of either sign and infinities check that they travel the
// same way. Nor may where the result lies in memory change a bit (the fused
// sweep treats rows before an aligned address on their own), nor the vector
// instructions it uses, nor forcing the plain passes.
TEST(BoxFiltering, FusedSweepMatchesThePlainPassesBitForBit) {
  const std::vector<column_loop> loops = column_loops();
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t m = rng() % 40 + (trial % 7 == 0 ? 0 : 1);
    const std::size_t n = rng() % 40 + (trial % 11 == 0 ? 0 : 1);
    const std::size_t rv = rng() % (trial % 3 == 0 ? 30 : 6);
    const std::size_t rh = rng() % (trial % 4 == 0 ? 30 : 6);
    image src(m * n);
    for (double &v : src) {
      const std::uint64_t pick = rng() % 100;
      v = pick == 0 ? nan : pick == 1 ? inf : pick == 2 ? -inf : pick == 3 ? odd_nan()
                                                             : std::ldexp(unit(rng), int(rng() % 80) - 40);
    }
    SCOPED_TRACE(testing::Message() << m << "x" << n << " rv " << rv << " rh " << rh);
    const image expected = plain(m, n, src, rv, rh);
    EXPECT_TRUE(same_bits(fused(m, n, src, rv, rh), expected));
    voxbox::detail::cpu::force_plain(true);
    EXPECT_TRUE(same_bits(fused(m, n, src, rv, rh), expected)) << "plain forced";
    voxbox::detail::cpu::force_plain(false);
    for (const column_loop &loop : loops) {
      for (std::size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(testing::Message() << loop.name << " shift " << shift);
        image shifted(m * n + shift);
        windowsum_fused(m, n, shifted.data() + shift, src.data(), rv, rh, loop.columns);
        EXPECT_TRUE(same_bits(image(shifted.begin() + std::ptrdiff_t(shift), shifted.end()), expected));
      }
    }
  }
}

// A long image is swept in runs of columns, between which a call may be
// stopped; the ring of row sums carries over from run to run, windows wider
// than a run and a last group of fewer than eight columns included.
TEST(BoxFiltering, FusedSweepInSeveralRunsMatchesThePlainPasses) {
  const std::size_t m = 1000, n = 2501;  // three runs of about 2^20 elements
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  image src(m * n);
  for (double &v : src) v = std::ldexp(unit(rng), int(rng() % 60) - 30);
  for (const column_loop &loop : column_loops())
    for (std::size_t rh : {3, 700, 1500}) {
      SCOPED_TRACE(testing::Message() << loop.name << " rh " << rh);
      image dst(m * n);
      windowsum_fused(m, n, dst.data(), src.data(), 5, rh, loop.columns);
      EXPECT_TRUE(same_bits(dst, plain(m, n, src, 5, rh)));
    }
}

// What a chunked caller does with the public passes: the columns pass on
// chunks of whole columns, the rows pass on chunks of whole rows (copied out
// of the column-major image, as a chunk arrives), cut anywhere. Every element
// must get the bits of the whole call, NaN and infinities included, and each
// pass may run in place.
TEST(BoxFiltering, PublicPassesOnChunksOfWholeLinesGiveTheWholeCall) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t m = rng() % 30 + 1, n = rng() % 30 + 1, rv = rng() % 12, rh = rng() % 12;
    image src(m * n);
    for (double &v : src) {
      const std::uint64_t pick = rng() % 50;
      v = pick == 0 ? odd_nan() : pick == 1 ? inf : std::ldexp(unit(rng), int(rng() % 80) - 40);
    }
    SCOPED_TRACE(testing::Message() << m << "x" << n << " rv " << rv << " rh " << rh);
    const image whole = fused(m, n, src, rv, rh);

    image columns(m * n);
    for (std::size_t x0 = 0, x1; x0 < n; x0 = x1) {
      x1 = std::min<std::size_t>(n, x0 + rng() % 7 + 1);
      voxbox::windowsum_columns(src.data() + m * x0, m, x1 - x0, rv, columns.data() + m * x0);
    }
    image chunked(m * n);
    for (std::size_t y0 = 0, y1; y0 < m; y0 = y1) {
      y1 = std::min<std::size_t>(m, y0 + rng() % 7 + 1);
      const std::size_t rows = y1 - y0;
      image chunk(rows * n);
      for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = y0; y < y1; ++y) chunk[(y - y0) + rows * x] = columns[y + m * x];
      voxbox::windowsum_rows(chunk.data(), rows, n, rh, chunk.data());
      for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = y0; y < y1; ++y) chunked[y + m * x] = chunk[(y - y0) + rows * x];
    }
    EXPECT_TRUE(same_bits(chunked, whole));

    image in_place = src;
    voxbox::windowsum_columns(in_place.data(), m, n, rv, in_place.data());
    voxbox::windowsum_rows(in_place.data(), m, n, rh, in_place.data());
    EXPECT_TRUE(same_bits(in_place, whole)) << "in place";
  }
}

}  // namespace
