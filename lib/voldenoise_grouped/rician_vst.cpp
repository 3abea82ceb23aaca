#include "voldenoise_grouped/rician_vst.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/exp.h"
#include "core/pool.h"
#include "voldenoise_local/bessel.h"

namespace voxbox::detail {

namespace {

constexpr int amplitudes = 769;               // nu_j = j / 16, j < amplitudes
constexpr double amplitude_step = 1.0 / 16;
constexpr double reach = 10;                  // the nodes span nu +- reach (ten noise levels)
constexpr int intervals = 640;                // Simpson intervals of 1/32 over the span
constexpr double node_step = 2 * reach / intervals;
constexpr int refinements = 3;                // rescalings of the delta-method map

// I0(x) e^-x for x >= 0: the library's I0 where e^x is far from overflow,
// above that the asymptotic series to its x^-3 term (next term 2e-8 at 50).
double scaled_i0(double x) {
  if (x <= 50) return bessel_i0(x) * exp_cr(-x);
  const double sqrt_two_pi = 2.5066282746310002;
  const double series = 1 + (1 / (8 * x)) * (1 + (9 / (16 * x)) * (1 + 25 / (24 * x)));
  return series / (sqrt_two_pi * std::sqrt(x));
}

// The nodes and normalised weights of E[g(M)], M ~ Rice(nu, 1): Simpson's
// rule on the density m exp(-(m - nu)^2 / 2) I0(m nu) e^(-m nu) over
// max(0, nu - reach) .. that + 2 reach, divided by the rule's total.
struct rice_nodes {
  std::vector<double> m, w;
};

rice_nodes nodes_at(double nu) {
  rice_nodes r{std::vector<double>(intervals + 1), std::vector<double>(intervals + 1)};
  const double first = std::max(0.0, nu - reach);
  double total = 0;
  for (int k = 0; k <= intervals; ++k) {
    const double m = first + k * node_step;
    const double d = m - nu;
    const double density = m * exp_cr(-0.5 * (d * d)) * scaled_i0(m * nu);
    const double simpson = (k == 0 || k == intervals) ? 1 : (k % 2 == 1 ? 4 : 2);
    r.m[k] = m;
    r.w[k] = simpson * density;
    total += r.w[k];
  }
  for (double &w : r.w) w /= total;
  return r;
}

template <class G>
vst_moments moments(const rice_nodes &r, G g) {
  double mean = 0;
  for (std::size_t k = 0; k < r.m.size(); ++k) mean += r.w[k] * g(r.m[k]);
  double variance = 0;
  for (std::size_t k = 0; k < r.m.size(); ++k) {
    const double d = g(r.m[k]) - mean;
    variance += r.w[k] * (d * d);
  }
  return {mean, variance};
}

// The piecewise-linear function through (xs[j], ys[j]), its end segments
// extended.
double piecewise(const std::vector<double> &xs, const std::vector<double> &ys, double x) {
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(xs.size()) - 2;
  const std::ptrdiff_t j =
      std::clamp<std::ptrdiff_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin() - 1, 0, last);
  const double t = (x - xs[j]) / (xs[j + 1] - xs[j]);
  return ys[j] + t * (ys[j + 1] - ys[j]);
}

// The values at the knots of the map whose slope between knots j + 1 and
// j + 2 (0 and 1: from the origin) is the given values' divided by the mean
// of spread[j] and spread[j + 1] (spread[0] alone from the origin).
std::vector<double> rescaled(const std::vector<double> &value, const std::vector<double> &spread) {
  std::vector<double> out(value.size());
  out[0] = 0;
  out[1] = value[1] / spread[0];
  for (std::size_t j = 0; j + 2 < value.size(); ++j)
    out[j + 2] = out[j + 1] + (value[j + 2] - value[j + 1]) * (2 / (spread[j] + spread[j + 1]));
  return out;
}

rician_vst_table build(unsigned threads) {
  rician_vst_table t;
  std::vector<rice_nodes> nodes(amplitudes);
  t.amplitude.resize(amplitudes);
  std::vector<double> spread(amplitudes);
  t.knot.resize(amplitudes + 1);
  t.knot[0] = 0;
  // Each amplitude's nodes and moments are its own: any thread may take it.
  parallel_for(amplitudes, threads, [&](std::int64_t j, unsigned) {
    t.amplitude[j] = static_cast<double>(j) * amplitude_step;
    nodes[j] = nodes_at(t.amplitude[j]);
    const vst_moments mm = moments(nodes[j], [](double m) { return m; });
    t.knot[j + 1] = mm.mean;
    spread[j] = std::sqrt(mm.variance);
  });
  // The delta-method map: slope 1 / sd[M], rescaled by sd[f(M)] after.
  t.value = rescaled(t.knot, spread);
  t.expected.resize(amplitudes);
  t.deviation.resize(amplitudes);
  for (int pass = 0;; ++pass) {
    parallel_for(amplitudes, threads, [&](std::int64_t j, unsigned) {
      const vst_moments mf = moments(nodes[j], [&](double m) { return piecewise(t.knot, t.value, m); });
      t.expected[j] = mf.mean;
      t.deviation[j] = std::sqrt(mf.variance);
    });
    if (pass == refinements) break;
    t.value = rescaled(t.value, t.deviation);
  }
  return t;
}

}  // namespace

const rician_vst_table &rician_vst(unsigned threads) {
  static const rician_vst_table table = build(threads);
  return table;
}

// Above the table the Rice distribution is all but normal with deviation 1
// and mean nu + 1 / (2 nu): the forward map goes on with slope 1, and the
// expected value with that mean.
double large_amplitude_mean(double nu) { return nu + 1 / (2 * nu); }

double vst_forward(const rician_vst_table &t, double m) {
  if (m > t.knot.back()) return t.value.back() + (m - t.knot.back());
  return piecewise(t.knot, t.value, m);
}

double vst_expected(const rician_vst_table &t, double nu) {
  if (nu > t.amplitude.back())
    return t.expected.back() + (large_amplitude_mean(nu) - large_amplitude_mean(t.amplitude.back()));
  return piecewise(t.amplitude, t.expected, nu < 0 ? 0.0 : nu);
}

double vst_inverse(const rician_vst_table &t, double y) {
  if (y < t.expected[0]) return 0.0;
  if (y > t.expected.back()) {
    // nu + 1 / (2 nu) = c, the larger root.
    const double c = (y - t.expected.back()) + large_amplitude_mean(t.amplitude.back());
    return (c + std::sqrt(c * c - 2)) / 2;
  }
  return piecewise(t.expected, t.amplitude, y);
}

vst_moments vst_moments_at(const rician_vst_table &t, double nu) {
  return moments(nodes_at(nu), [&](double m) { return vst_forward(t, m); });
}

}  // namespace voxbox::detail
