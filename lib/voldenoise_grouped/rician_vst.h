// The variance-stabilising transform of Rician magnitudes, in units of the
// noise level (a magnitude m of noise level sigma is read as m / sigma). It
// is tabulated once per process from the Rice distribution: for amplitudes
// nu_j = j / 16 up to 48, the moments of M ~ Rice(nu_j, 1) by Simpson's rule
// over fixed nodes, with the library's own exponential and Bessel function,
// so the table has the same bits on every machine and run.
//
// The forward map f is piecewise linear with knots at the means E[M | nu_j]
// (and at the origin): first the delta-method map (slope 1 / sd[M] at each
// knot), then its slopes rescaled a fixed number of times by the standard
// deviation that f(M) still has there, so that sd[f(M) | nu] is close to 1
// for every amplitude; for large amplitudes f tends to m plus a constant
// (above the table it is m plus a constant). The table keeps E[f(M) | nu_j],
// from which the exact unbiased inverse is read.
#ifndef VOXBOX_VOLDENOISE_GROUPED_RICIAN_VST_H
#define VOXBOX_VOLDENOISE_GROUPED_RICIAN_VST_H

#include <vector>

namespace voxbox::detail {

struct rician_vst_table {
  std::vector<double> amplitude;  // nu_j = j / 16, j = 0 .. 768
  std::vector<double> knot;       // the forward map's knots: 0, then E[M | nu_j]
  std::vector<double> value;      // f at the knots
  std::vector<double> expected;   // E[f(M) | nu_j]
  std::vector<double> deviation;  // sd[f(M) | nu_j]
};

// The table, built on first use on up to `threads` threads (the first
// caller's; about 0.5 s on one), the same bits on any count (thread-safe;
// std::bad_alloc when memory is missing, and the next call tries again).
const rician_vst_table &rician_vst(unsigned threads = 1);

// f(m), m in units of the noise level; linear below the origin, and with
// slope 1 beyond the last knot. Beyond the table the two below take the Rice
// mean as nu + 1 / (2 nu).
double vst_forward(const rician_vst_table &t, double m);
// E[f(M) | nu]: negative amplitudes read as 0.
double vst_expected(const rician_vst_table &t, double nu);
// The amplitude nu >= 0 whose E[f(M) | nu] is y: 0 below E[f(M) | 0].
double vst_inverse(const rician_vst_table &t, double y);

// Quadrature of M ~ Rice(nu, 1) (for tests): E[g(M)] for g = f of the table
// and its square, as {mean, variance}.
struct vst_moments {
  double mean, variance;
};
vst_moments vst_moments_at(const rician_vst_table &t, double nu);

}  // namespace voxbox::detail

#endif
