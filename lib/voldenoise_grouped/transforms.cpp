#include "voldenoise_grouped/transforms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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
struct lanes {
  double v[lane_count];
};

// s = c * x, then s += c * x: the sums of products, every lane alike.
void set_product(lanes &s, double c, const lanes &x) {
  for (std::int32_t l = 0; l < lane_count; ++l) s.v[l] = c * x.v[l];
}
void add_product(lanes &s, double c, const lanes &x) {
  for (std::int32_t l = 0; l < lane_count; ++l) s.v[l] += c * x.v[l];
}

// Where line l = o * inner + q starts, walked line by line.
struct line_cursor {
  const axis_lines &a;
  std::int32_t o = 0, q = 0;
  std::ptrdiff_t offset() const { return o * a.outer_stride + q; }
  void next() {
    if (++q == a.inner) q = 0, ++o;
  }
};

}  // namespace

dct_plan::dct_plan(std::int32_t n) : n_(n) {
  if (n < 1) throw std::invalid_argument("dct_plan: no points");
  // Each stage's coefficients: the scale so far times the matrix of its length.
  double scale = 1;
  for (; n % 2 == 0; n /= 2, scale *= std::sqrt(0.5)) {
    const std::int32_t m = n / 2;
    const std::vector<double> full = dct_matrix(n);
    stage odd{n, std::vector<double>(static_cast<std::size_t>(m) * m)};
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i)
        odd.matrix[static_cast<std::size_t>(j) * m + i] = scale * full[static_cast<std::size_t>(2 * j + 1) * n + i];
    stages_.push_back(std::move(odd));
  }
  stage last{n, dct_matrix(n)};
  for (double &v : last.matrix) v = scale * v;
  stages_.push_back(std::move(last));
}

template <typename Lanes>
void dct_plan::forward(std::size_t at, Lanes *x, Lanes *work) const {
  const stage &s = stages_[at];
  const std::int32_t n = s.n;
  if (at + 1 == stages_.size()) {
    Lanes *t = work;
    std::copy(x, x + n, t);
    for (std::int32_t k = 0; k < n; ++k) {
      const double *row = s.matrix.data() + std::ptrdiff_t(k) * n;
      set_product(x[k], row[0], t[0]);
      for (std::int32_t i = 1; i < n; ++i) add_product(x[k], row[i], t[i]);
    }
    return;
  }
  const std::int32_t m = n / 2;
  Lanes *u = work, *v = work + m;
  for (std::int32_t i = 0; i < m; ++i)
    for (std::int32_t l = 0; l < lane_count; ++l) {
      u[i].v[l] = x[i].v[l] + x[n - 1 - i].v[l];
      v[i].v[l] = x[i].v[l] - x[n - 1 - i].v[l];
    }
  for (std::int32_t j = 0; j < m; ++j) {
    const double *row = s.matrix.data() + std::ptrdiff_t(j) * m;
    set_product(x[2 * j + 1], row[0], v[0]);
    for (std::int32_t i = 1; i < m; ++i) add_product(x[2 * j + 1], row[i], v[i]);
  }
  forward(at + 1, u, work + n);
  for (std::int32_t j = 0; j < m; ++j) x[2 * j] = u[j];
}

template <typename Lanes>
void dct_plan::inverse(std::size_t at, Lanes *x, Lanes *work) const {
  const stage &s = stages_[at];
  const std::int32_t n = s.n;
  if (at + 1 == stages_.size()) {
    Lanes *t = work;
    std::copy(x, x + n, t);
    for (std::int32_t i = 0; i < n; ++i) {
      set_product(x[i], s.matrix[i], t[0]);
      for (std::int32_t k = 1; k < n; ++k) add_product(x[i], s.matrix[std::ptrdiff_t(k) * n + i], t[k]);
    }
    return;
  }
  const std::int32_t m = n / 2;
  Lanes *a = work, *b = work + m;
  for (std::int32_t j = 0; j < m; ++j) a[j] = x[2 * j];
  inverse(at + 1, a, work + n);
  for (std::int32_t i = 0; i < m; ++i) {
    set_product(b[i], s.matrix[i], x[1]);
    for (std::int32_t j = 1; j < m; ++j) add_product(b[i], s.matrix[std::ptrdiff_t(j) * m + i], x[2 * j + 1]);
  }
  for (std::int32_t i = 0; i < m; ++i)
    for (std::int32_t l = 0; l < lane_count; ++l) {
      x[i].v[l] = a[i].v[l] + b[i].v[l];
      x[n - 1 - i].v[l] = a[i].v[l] - b[i].v[l];
    }
}

void dct_plan::apply(const axis_lines &a, bool inverse_transform, double *data) const {
  // The lines, then each stage's own: the halves of a split (n at the first,
  // n / 2 at the next, ...) and the last length's copy, 3n in all.
  std::vector<lanes> rows(3 * static_cast<std::size_t>(n_));
  lanes *x = rows.data();
  auto transform = [&] {
    if (inverse_transform)
      inverse(0, x, x + n_);
    else
      forward(0, x, x + n_);
  };
  if (a.inner % lane_count == 0) {
    // Eight neighbouring lines at a time: each element a row of eight in memory.
    for (std::int32_t o = 0; o < a.outer; ++o)
      for (std::int32_t q = 0; q < a.inner; q += lane_count) {
        double *start = data + o * a.outer_stride + q;
        for (std::int32_t i = 0; i < n_; ++i) std::copy_n(start + i * a.stride, lane_count, x[i].v);
        transform();
        for (std::int32_t i = 0; i < n_; ++i) std::copy_n(x[i].v, lane_count, start + i * a.stride);
      }
    return;
  }
  const std::int64_t total = std::int64_t(a.outer) * a.inner;
  line_cursor at{a};
  for (std::int64_t first = 0; first < total; first += lane_count) {
    // Up to eight lines side by side; the lanes past the last line hold 0
    // and are not stored.
    const std::int32_t live = static_cast<std::int32_t>(std::min<std::int64_t>(lane_count, total - first));
    std::ptrdiff_t offset[lane_count];
    for (std::int32_t i = 0; i < n_; ++i) x[i] = lanes{};
    for (std::int32_t l = 0; l < live; ++l, at.next()) {
      offset[l] = at.offset();
      for (std::int32_t i = 0; i < n_; ++i) x[i].v[l] = data[offset[l] + i * a.stride];
    }
    transform();
    for (std::int32_t l = 0; l < live; ++l)
      for (std::int32_t i = 0; i < n_; ++i) data[offset[l] + i * a.stride] = x[i].v[l];
  }
}

block_dct::block_dct(std::int32_t bx, std::int32_t by, std::int32_t bz) : x(bx), y(by), z(bz) {}

void block_dct::apply(double *blocks, std::int32_t count, bool inverse) const {
  // Element e of every block side by side: an axis's lines are those of one
  // block with elements `count` times as far apart, and the blocks' lines
  // of the same place are neighbours.
  const std::int32_t bx = x.size(), by = y.size(), bz = z.size();
  const std::ptrdiff_t sx = count, sy = sx * bx, sz = sy * by;
  const axis_lines ax{bx, sx, by * bz, count, sy}, ay{by, sy, bz, int32_t(sy), sz}, az{bz, sz, 1, int32_t(sz), 0};
  if (!inverse) {
    x.apply(ax, false, blocks);
    y.apply(ay, false, blocks);
    z.apply(az, false, blocks);
  } else {
    z.apply(az, true, blocks);
    y.apply(ay, true, blocks);
    x.apply(ax, true, blocks);
  }
}

}  // namespace voxbox::detail
