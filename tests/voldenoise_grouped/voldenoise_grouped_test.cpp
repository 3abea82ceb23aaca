// voldenoise_grouped through the library: the whole call against a plain
// reference with the same order of operations, on volumes and parameters
// that reach the faces, short axes, tiny groups and windows; the same bits
// on every thread count; two calls at once; the control; the parameter
// checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/at_once.h"
#include "tests/voldenoise_grouped/grouped_volumes.h"
#include "voldenoise_grouped/rician_vst.h"
#include "voldenoise_grouped/transforms.h"
#include "voldenoise_local/bessel.h"
#include "voxbox/grouped.h"

using namespace voxbox::detail;  // the internals under test
using namespace grouped_test;

namespace {

// One comparison run. The plain reference and the library call both read their extents and
// parameters from here, while flat_pilot is acted on by the test itself, which overwrites the
// pilot before either one runs.
struct grouped_case {
  int32_t nx, ny, nz;
  voxbox::voldenoise_grouped_params params;
  bool flat_pilot = false;  // every candidate ties: the group is ranked by corner alone
};

// ---- The plain reference ----

std::vector<int32_t> corners(int32_t n, int32_t b, int32_t step) {
  std::vector<int32_t> c;
  // The last corner is pushed outside the loop so that the final block ends exactly at the face: n
  // 9, b 4, step 2 gives 0, 2, 4 and then 5. The strict comparison keeps n - b from appearing
  // twice, and n equal to b leaves the single corner 0. A b larger than n would give a negative
  // corner, so callers clip the block first.
  for (int32_t p = 0; p < n - b; p += step) c.push_back(p);
  c.push_back(n - b);
  return c;
}

std::vector<double> kaiser(int32_t n, double beta) {
  std::vector<double> w(n, 1.0);
  // A single sample has no width, and the n - 1 below would divide by zero.
  if (n == 1) return w;
  for (int32_t i = 0; i < n; ++i) {
    // t runs symmetrically from -1 to 1, for n 4 through -1, -1/3, 1/3, 1. The max keeps a
    // rounding error at the ends from putting a negative number under the root.
    const double t = (2.0 * i - (n - 1)) / (n - 1);
    w[i] = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - t * t))) / bessel_i0(beta);
  }
  return w;
}

// The DCT of v by even-odd splits, plainly: each sum of products from the
// first product on (inverse: the transpose).
void dct_split(std::vector<double> &v, bool inverse, double scale = 1) {
  const int32_t n = static_cast<int32_t>(v.size());
  const std::vector<double> d = dct_matrix(n);
  // scale is multiplied into each matrix entry before the entry meets the data. Scaling the result
  // afterwards would be equal on paper but could round differently, and the comparison is of bits.
  auto c = [&](int32_t k, int32_t i) { return scale * d[k * n + i]; };
  std::vector<double> r(n);
  // An odd length, 1 included, cannot be halved and takes the full matrix product, which ends the
  // recursion: 12 goes to 6, then 3, and stops there.
  if (n % 2 == 1) {
    for (int32_t k = 0; k < n; ++k) {
      auto at = [&](int32_t i) { return inverse ? c(i, k) * v[i] : c(k, i) * v[i]; };
      // Starting from 0.0 instead would turn a sum of negative zeros into a positive zero, which a
      // comparison of bits tells apart.
      double s = at(0);
      for (int32_t i = 1; i < n; ++i) s += at(i);
      r[k] = s;
    }
    v = r;
    return;
  }
  const int32_t m = n / 2;
  std::vector<double> even(m), odd(m);
  if (!inverse) {
    // Even rows of the matrix are symmetric about the middle and odd rows antisymmetric, so
    // folding the line into sums and differences lets each row work on half the length.
    for (int32_t i = 0; i < m; ++i) even[i] = v[i] + v[n - 1 - i], odd[i] = v[i] - v[n - 1 - i];
    for (int32_t j = 0; j < m; ++j) {
      double s = c(2 * j + 1, 0) * odd[0];
      for (int32_t i = 1; i < m; ++i) s += c(2 * j + 1, i) * odd[i];
      r[2 * j + 1] = s;
    }
    // The even rows of the length n matrix are those of the length n / 2 matrix times sqrt(1/2),
    // hence the factor handed down.
    dct_split(even, false, scale * std::sqrt(0.5));
    for (int32_t j = 0; j < m; ++j) r[2 * j] = even[j];
  } else {
    for (int32_t j = 0; j < m; ++j) even[j] = v[2 * j];
    dct_split(even, true, scale * std::sqrt(0.5));
    for (int32_t i = 0; i < m; ++i) {
      double s = c(1, i) * v[1];
      for (int32_t j = 1; j < m; ++j) s += c(2 * j + 1, i) * v[2 * j + 1];
      odd[i] = s;
    }
    // Undoes the fold: the even part is the same at i and at its mirror n - 1 - i, and the odd
    // part changes sign there.
    for (int32_t i = 0; i < m; ++i) r[i] = even[i] + odd[i], r[n - 1 - i] = even[i] - odd[i];
  }
  v = r;
}

struct dims {
  int32_t bx, by, bz;
};

// The 3-D DCT of a block (x fastest), x, y, z forward, z, y, x inverse.
void dct3(std::vector<double> &block, const dims &d, bool inverse) {
  auto along = [&](int axis) {
    const int32_t n = axis == 0 ? d.bx : axis == 1 ? d.by : d.bz;
    for (int32_t a = 0; a < (axis == 2 ? d.by : d.bz); ++a)
      for (int32_t b = 0; b < (axis == 0 ? d.by : d.bx); ++b) {
        // Maps position i along the chosen axis to the block's flat index. What a and b mean
        // depends on the axis: z and y for x lines, z and x for y lines, y and x for z lines,
        // matching the loop bounds above.
        auto index = [&](int32_t i) {
          if (axis == 0) return (a * d.by + b) * d.bx + i;
          if (axis == 1) return (a * d.by + i) * d.bx + b;
          return (i * d.by + a) * d.bx + b;
        };
        std::vector<double> v(n);
        for (int32_t i = 0; i < n; ++i) v[i] = block[index(i)];
        dct_split(v, inverse);
        for (int32_t i = 0; i < n; ++i) block[index(i)] = v[i];
      }
  };
  if (!inverse) {
    along(0), along(1), along(2);
  } else {
    along(2), along(1), along(0);
  }
}

std::vector<double> reference(const grouped_case &c, const volume_pair &v) {
  const auto &p = c.params;
  const int32_t nx = c.nx, ny = c.ny, nz = c.nz;
  const int64_t sy = nx, sz = int64_t(nx) * ny, n = sz * nz;
  const rician_vst_table &t = rician_vst();
  // Copies, because the Rician branch replaces both volumes with their stabilised values.
  std::vector<double> data = v.data, pilot = v.pilot;
  double variance = p.sigma * p.sigma;
  if (p.rician) {
    for (int64_t i = 0; i < n; ++i) {
      // The data are magnitudes and go through the transform itself. The pilot stands for
      // amplitudes, so it is mapped to the mean that the transformed magnitudes have at that
      // amplitude, which puts both on one scale. The noise deviation there is close to 1, so the
      // variance becomes 1.
      data[i] = vst_forward(t, v.data[i] / p.sigma);
      pilot[i] = vst_expected(t, v.pilot[i] / p.sigma);
    }
    variance = 1;
  }
  const dims d{std::min(p.block_size, nx), std::min(p.block_size, ny), std::min(p.block_size, nz)};
  const int32_t b = d.bx * d.by * d.bz;
  const std::vector<double> wx = kaiser(d.bx, p.kaiser_beta), wy = kaiser(d.by, p.kaiser_beta),
                            wz = kaiser(d.bz, p.kaiser_beta);
  const std::vector<int32_t> cx = corners(nx, d.bx, p.step), cy = corners(ny, d.by, p.step),
                             cz = corners(nz, d.bz, p.step);
  const int32_t rows = static_cast<int32_t>(cz.size());
  // The slab count affects the result's bits, because it decides which sums are accumulated
  // together. With nz 30, block 3 and radius 2, 30 / 7 allows 4 slabs. The 64-bit arithmetic lets
  // a radius of INT32_MAX be doubled; the quotient is then 0 and is raised to 1.
  const int32_t slabs = static_cast<int32_t>(
      std::max<int64_t>(1, std::min<int64_t>({rows, 16, nz / (d.bz + 2 * int64_t(p.search_radius))})));
  // Each slab sums into volumes of its own, since blocks found by the search can reach into a
  // neighbouring slab's voxels.
  std::vector<std::vector<double>> num(slabs, std::vector<double>(n, 0.0)), den = num;
  auto block_at = [&](const std::vector<double> &vol, int64_t corner) {
    std::vector<double> out;
    for (int32_t z = 0; z < d.bz; ++z)
      for (int32_t y = 0; y < d.by; ++y)
        for (int32_t x = 0; x < d.bx; ++x) out.push_back(vol[corner + z * sz + y * sy + x]);
    return out;
  };
  for (int32_t row = 0; row < rows; ++row) {
    // Finds the slab whose range of rows holds this one. 15 rows in 4 slabs end at 3, 7, 11 and
    // 15, so row 3 is the first of slab 1. The loop ends because the last bound is rows itself.
    int32_t slab = 0;
    while (int64_t(slab + 1) * rows / slabs <= row) ++slab;
    const int32_t z0 = cz[row];
    for (int32_t y0 : cy)
      for (int32_t x0 : cx) {
        const int64_t ref = z0 * sz + y0 * sy + x0;
        const std::vector<double> rb = block_at(pilot, ref);
        std::vector<std::pair<double, int64_t>> found;
        const int64_t r = p.search_radius;
        for (int64_t z = std::max<int64_t>(0, z0 - r); z <= std::min<int64_t>(nz - d.bz, z0 + r); ++z)
          for (int64_t y = std::max<int64_t>(0, y0 - r); y <= std::min<int64_t>(ny - d.by, y0 + r); ++y)
            for (int64_t x = std::max<int64_t>(0, x0 - r); x <= std::min<int64_t>(nx - d.bx, x0 + r); ++x) {
              const int64_t corner = z * sz + y * sy + x;
              // The reference block heads the group whatever the distances are, so it must not be
              // found a second time.
              if (corner == ref) continue;
              const std::vector<double> cb = block_at(pilot, corner);
              double dist = 0;
              for (int32_t e = 0; e < b; ++e) dist += (cb[e] - rb[e]) * (cb[e] - rb[e]);
              found.push_back({dist, corner});
            }
        // Pairs order by distance and then by corner. Corners are unique, so ties have one fixed
        // order, and a flat pilot selects the lowest corners.
        std::sort(found.begin(), found.end());
        std::vector<int64_t> group{ref};
        for (std::size_t i = 0; i < found.size() && group.size() < std::size_t(p.group_size); ++i)
          group.push_back(found[i].second);
        const int32_t k = static_cast<int32_t>(group.size());
        std::vector<std::vector<double>> yn, yp;
        for (int64_t g : group) {
          yn.push_back(block_at(data, g));
          yp.push_back(block_at(pilot, g));
          dct3(yn.back(), d, false);
          dct3(yp.back(), d, false);
        }
        // Transforms along the group, one line for each block coefficient. The length is the
        // group's actual size k, which may be below group_size and need not be a power of two.
        auto across_group = [&](std::vector<std::vector<double>> &stack, bool inverse) {
          for (int32_t e = 0; e < b; ++e) {
            std::vector<double> line(k);
            for (int32_t j = 0; j < k; ++j) line[j] = stack[j][e];
            dct_split(line, inverse);
            for (int32_t j = 0; j < k; ++j) stack[j][e] = line[j];
          }
        };
        across_group(yn, false);
        across_group(yp, false);
        double gains = 0;
        for (int32_t j = 0; j < k; ++j)
          for (int32_t e = 0; e < b; ++e) {
            // The gain comes from the pilot's coefficient alone and is applied to the data's. With
            // variance 36, a pilot coefficient of 6 gives 0.5, and one of 0 removes the data's
            // coefficient.
            const double gain = yp[j][e] * yp[j][e] / (yp[j][e] * yp[j][e] + variance);
            yn[j][e] *= gain;
            gains += gain * gain;
          }
        across_group(yn, true);
        // Groups with smaller squared gains keep less noise and count for more. The floor of 2^-52
        // keeps the weight finite when the gains vanish.
        const double weight = 1 / (variance * std::max(gains, 0x1p-52));
        for (int32_t j = 0; j < k; ++j) {
          dct3(yn[j], d, true);
          int32_t e = 0;
          for (int32_t z = 0; z < d.bz; ++z)
            for (int32_t y = 0; y < d.by; ++y)
              for (int32_t x = 0; x < d.bx; ++x, ++e) {
                const int64_t at = group[j] + z * sz + y * sy + x;
                const double w = weight * ((wz[z] * wy[y]) * wx[x]);
                num[slab][at] += w * yn[j][e];
                den[slab][at] += w;
              }
        }
      }
  }
  std::vector<double> out(n);
  for (int64_t i = 0; i < n; ++i) {
    double s = 0, w = 0;
    // Slabs are added in index order before the one division, as floating-point sums depend on
    // their order.
    for (int32_t slab = 0; slab < slabs; ++slab) s += num[slab][i], w += den[slab][i];
    out[i] = p.rician ? p.sigma * vst_inverse(t, s / w) : s / w;
  }
  return out;
}

std::vector<double> library(const grouped_case &c, const volume_pair &v, unsigned threads) {
  // Filled with -1, below the test volumes' positive values, so that a voxel left unwritten shows
  // up in the comparison.
  std::vector<double> out(v.data.size(), -1.0);
  voxbox::control control;
  control.threads = threads;
  voxbox::voldenoise_grouped({v.data.data(), c.nx, c.ny, c.nz}, v.pilot.data(), c.params, out.data(),
                             &control);
  return out;
}

// Most rows fit one slab. The 50-slice row splits its 49 reference rows over 50 / 4 = 12 slabs.
const grouped_case cases[] = {
    {10, 9, 8, params(6, false, 4, 2, 3, 16)},    // the defaults; the last corners clamped on x and z
    {12, 12, 12, params(4, true, 4, 2, 3, 16)},   // Rician
    {12, 12, 12, params(6, false, 4, 3, 2, 8)},   // a step that does not divide
    {3, 9, 8, params(6, true, 4, 2, 2, 16)},      // x shorter than a block
    {10, 9, 1, params(6, false, 4, 2, 3, 16)},    // one slice
    {2, 2, 2, params(6, false, 4, 2, 3, 16)},     // one block, one position
    {10, 9, 8, params(6, false, 4, 2, 3, 1)},     // the reference alone
    {10, 9, 8, params(6, true, 4, 2, 0, 16)},     // no search
    {9, 7, 8, params(6, false, 3, 1, 1, 64)},     // fewer positions than the group size
    {10, 9, 8, params(6, false, 4, 4, 2, 5, 0)},  // blocks that do not overlap, a flat window
    {6, 40, 5, params(6, false, 2, 2, 1, 4, 5)},  // many y rows
    {7, 5, 30, params(6, true, 3, 2, 2, 6)},      // four slabs, windows overlapping by the search
    {9, 8, 50, params(6, false, 2, 1, 1, 4)},     // more reference rows than slabs
    {7, 6, 9, params(6, true, 3, 2, INT32_MAX, 1 << 30)},  // the whole volume searched, all grouped
    {10, 9, 8, params(6, false, 4, 2, 3, 16), true},
    {10, 9, 8, params(6, true, 3, 1, 2, 7), true},
};

TEST(VoldenoiseGrouped, MatchesThePlainReferenceOnEveryThreadCount) {
  for (const grouped_case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " block "
                                      << c.params.block_size << " step " << c.params.step << " r "
                                      << c.params.search_radius << " K " << c.params.group_size
                                      << (c.params.rician ? " rician" : "") << (c.flat_pilot ? " flat pilot" : ""));
    volume_pair v = make_volumes(c.nx, c.ny, c.nz, 12);
    if (c.flat_pilot) std::fill(v.pilot.begin(), v.pilot.end(), 30.0);
    const std::vector<double> expected = reference(c, v);
    // Equal NaNs would pass a comparison of bits, so the reference must first be finite.
    for (double e : expected) ASSERT_TRUE(std::isfinite(e));
    // 17 threads exceed the 16 slabs a call can have at most.
    for (unsigned threads : {1u, 2u, 3u, 17u})
      EXPECT_EQ(difference(library(c, v, threads), expected), "") << threads;
  }
}

// A Gaussian and a Rician call on the pool at the same time, each on three
// threads.
TEST(VoldenoiseGrouped, TwoCallsAtOnceKeepTheirBits) {
  const volume_pair v = make_volumes(12, 11, 10, 12);
  auto call = [&](bool rician) {
    // rician is captured by value because the returned closure outlives the parameter.
    return [&, rician] { return library({12, 11, 10, params(6, rician, 4, 2, 2, 8)}, v, 3); };
  };
  at_once::expect_own_bits(call(false), call(true));
}

TEST(VoldenoiseGrouped, EmptyVolumeWritesNothing) {
  double out = -1, in = 5;
  voxbox::voldenoise_grouped({&in, 0, 3, 3}, &in, params(1, false, 4, 2, 3, 16), &out);
  EXPECT_EQ(out, -1);
}

TEST(VoldenoiseGrouped, ParametersOutOfRangeAreRefused) {
  // Sigma is refused when tiny or huge, not just when zero or not finite, and so is a step longer
  // than the block, which would leave gaps between blocks.
  const voxbox::voldenoise_grouped_params bad[] = {
      params(0, false, 4, 2, 3, 16),   params(NAN, false, 4, 2, 3, 16), params(INFINITY, true, 4, 2, 3, 16),
      params(1e-101, false, 4, 2, 3, 16), params(2e100, true, 4, 2, 3, 16),
      params(1, false, 0, 1, 3, 16),   params(1, false, 4, 0, 3, 16),   params(1, false, 4, 5, 3, 16),
      params(1, false, 4, 2, -1, 16),  params(1, false, 4, 2, 3, 0),    params(1, false, 4, 2, 3, 16, -1),
      params(1, false, 4, 2, 3, 16, 701), params(1, false, 4, 2, 3, 16, NAN)};
  const volume_pair v = make_volumes(4, 4, 4, 1);
  std::vector<double> out(64);
  for (const auto &p : bad)
    EXPECT_THROW(voxbox::voldenoise_grouped({v.data.data(), 4, 4, 4}, v.pilot.data(), p, out.data()),
                 std::invalid_argument);
}

void record_progress(void *context, double fraction) {
  // context must point to a vector of double, and the unlocked push_back relies on reports
  // arriving one at a time.
  static_cast<std::vector<double> *>(context)->push_back(fraction);
}

TEST(VoldenoiseGrouped, ReportsProgressAndStops) {
  const volume_pair v = make_volumes(12, 12, 12, 12);
  std::vector<double> out(v.data.size()), fractions;
  voxbox::control watch;
  watch.progress = record_progress;
  watch.context = &fractions;
  voxbox::voldenoise_grouped({v.data.data(), 12, 12, 12}, v.pilot.data(), params(6, false, 4, 2, 2, 8), out.data(),
                             &watch);
  // Asserted first, since back() on an empty vector is undefined.
  ASSERT_FALSE(fractions.empty());
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0), 1);

  // The flag is set before the call starts, so the outcome does not depend on timing.
  const std::atomic<bool> cancel{true};
  voxbox::control stop;
  stop.cancel = &cancel;
  for (unsigned threads : {1u, 3u}) {
    stop.threads = threads;
    EXPECT_THROW(voxbox::voldenoise_grouped({v.data.data(), 12, 12, 12}, v.pilot.data(),
                                            params(6, true, 4, 2, 2, 8), out.data(), &stop),
                 voxbox::interrupted);
  }
}

}  // namespace
