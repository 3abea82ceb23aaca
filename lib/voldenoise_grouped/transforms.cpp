#include "voldenoise_grouped/transforms.h"

#include <algorithm>
#include <cmath>

#include "voldenoise_local/bessel.h"

namespace voxbox::detail {

namespace {

constexpr double half_pi = 1.5707963267948966;

// cos and sin of theta in [0, pi/4] by their Taylor series to the theta^24
// term (remainder below 1e-26), in Horner form.
double cos_small(double theta) {
  const double t2 = theta * theta;
  double s = 1;
  for (int k = 12; k >= 1; --k) s = 1 - s * (t2 / ((2.0 * k - 1) * (2.0 * k)));
  return s;
}
double sin_small(double theta) {
  const double t2 = theta * theta;
  double s = 1;
  for (int k = 12; k >= 1; --k) s = 1 - s * (t2 / ((2.0 * k) * (2.0 * k + 1)));
  return theta * s;
}

// cos(pi m / (2n)) for m >= 0: reduced to a quadrant and to at most pi/4.
double cos_quarter_turns(std::int64_t m, std::int64_t n) {
  const std::int64_t r = m % (4 * n);
  const std::int64_t quadrant = r / n, rest = r % n;
  // cos of rest * (pi/2) / n, and the sine of it.
  auto c = [&](std::int64_t p) {
    return 2 * p <= n ? cos_small(half_pi * p / n) : sin_small(half_pi * (n - p) / n);
  };
  auto s = [&](std::int64_t p) {
    return 2 * p <= n ? sin_small(half_pi * p / n) : cos_small(half_pi * (n - p) / n);
  };
  switch (quadrant) {
    case 0: return c(rest);
    case 1: return 0.0 - s(rest);
    case 2: return 0.0 - c(rest);
    default: return s(rest);
  }
}

}  // namespace

std::vector<double> dct_matrix(std::int32_t n) {
  std::vector<double> m(static_cast<std::size_t>(n) * n);
  const double c0 = std::sqrt(1.0 / n), ck = std::sqrt(2.0 / n);
  for (std::int32_t k = 0; k < n; ++k)
    for (std::int32_t i = 0; i < n; ++i)
      m[static_cast<std::size_t>(k) * n + i] =
          (k == 0 ? c0 : ck) * cos_quarter_turns(std::int64_t(2 * i + 1) * k, n);
  return m;
}

std::vector<double> kaiser_window(std::int32_t n, double beta) {
  if (n == 1) return {1.0};
  std::vector<double> w(n);
  const double peak = bessel_i0(beta);
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = (2.0 * i - (n - 1)) / (n - 1);
    w[i] = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - t * t))) / peak;
  }
  return w;
}

namespace {

// Lines taken side by side, eight at a time: their sums stay in registers.
constexpr std::int32_t lane_count = 8;

// Where line l = o * inner + q starts, walked line by line.
struct line_cursor {
  const axis_lines &a;
  std::int32_t o = 0, q = 0;
  std::ptrdiff_t offset() const { return o * a.outer_stride + q; }
  void next() {
    if (++q == a.inner) q = 0, ++o;
  }
};

// Output k of `count` lines from `first` on, their elements side by side in
// `lines` (element i of line l at lines[i * total + l]): each sum in index
// order from the first product.
template <std::int32_t count>
void transform_lane(const double *m, std::ptrdiff_t step, std::int32_t n, const double *lines,
                    std::int64_t total, std::int64_t first, double *sum) {
  for (std::int32_t l = 0; l < count; ++l) sum[l] = m[0] * lines[first + l];
  for (std::int32_t i = 1; i < n; ++i) {
    const double c = m[i * step];
    const double *in = lines + i * total + first;
    for (std::int32_t l = 0; l < count; ++l) sum[l] += c * in[l];
  }
}

}  // namespace

void transform_lines(const double *matrix, const axis_lines &a, bool inverse, double *data, double *lines) {
  const std::int32_t n = a.n;
  const std::int64_t total = std::int64_t(a.outer) * a.inner;
  // Row k of the matrix (forward) or its column k (inverse): element i at
  // coefficient(k)[i * step].
  const std::ptrdiff_t step = inverse ? n : 1;
  auto coefficient = [&](std::int32_t k) { return inverse ? matrix + k : matrix + std::ptrdiff_t(k) * n; };
  // Every line side by side, whatever its place: element i of line l at
  // lines[i * total + l].
  line_cursor in{a};
  for (std::int64_t l = 0; l < total; ++l, in.next()) {
    const double *start = data + in.offset();
    for (std::int32_t i = 0; i < n; ++i) lines[i * total + l] = start[i * a.stride];
  }
  for (std::int32_t k = 0; k < n; ++k) {
    const double *m = coefficient(k);
    double *out = data + k * a.stride;
    line_cursor at{a};
    std::int64_t l = 0;
    double sum[lane_count];
    for (; l + lane_count <= total; l += lane_count) {
      transform_lane<lane_count>(m, step, n, lines, total, l, sum);
      for (std::int32_t j = 0; j < lane_count; ++j, at.next()) out[at.offset()] = sum[j];
    }
    for (; l < total; ++l, at.next()) {
      transform_lane<1>(m, step, n, lines, total, l, sum);
      out[at.offset()] = sum[0];
    }
  }
}

block_dct::block_dct(std::int32_t bx_, std::int32_t by_, std::int32_t bz_)
    : bx(bx_), by(by_), bz(bz_), mx(dct_matrix(bx_)), my(dct_matrix(by_)), mz(dct_matrix(bz_)) {}

void block_dct::apply(double *blocks, std::int32_t count, bool inverse, double *lines) const {
  // The blocks follow one another, so a plane of one block and the next are
  // as far apart as two planes of a block: every axis's lines of the whole
  // stack are one set.
  const std::ptrdiff_t sy = bx, sz = std::ptrdiff_t(bx) * by;
  const axis_lines ax{bx, 1, by * bz * count, 1, bx}, ay{by, sy, bz * count, bx, sz},
      az{bz, sz, count, int32_t(sz), sz * bz};
  if (!inverse) {
    transform_lines(mx.data(), ax, false, blocks, lines);
    transform_lines(my.data(), ay, false, blocks, lines);
    transform_lines(mz.data(), az, false, blocks, lines);
  } else {
    transform_lines(mz.data(), az, true, blocks, lines);
    transform_lines(my.data(), ay, true, blocks, lines);
    transform_lines(mx.data(), ax, true, blocks, lines);
  }
}

}  // namespace voxbox::detail
