// The power iteration of eig_power run in SIMD lanes, one work unit per lane.
// Each lane performs exactly eig_power's operations in eig_power's order, so
// its results carry the same bits; a lane that finishes an element writes it
// out and takes the next element of its unit (warm start) or the next unit,
// while the others go on.
//
// Included only by the per-instruction-set files, which define the lane type
// first. Everything here has internal linkage: code built for a wider
// instruction set must never be shared with the baseline code through the
// linker.
#ifndef VOXBOX_EIGPAIRFIELD_EIGPAIR_LANES_H
#define VOXBOX_EIGPAIRFIELD_EIGPAIR_LANES_H

#include <cstdint>

#include "eigpairfield/eig_power.h"
#include "eigpairfield/eigpair_units.h"
#include "eigpairfield/power_scaling.h"

namespace voxbox::detail {

namespace {

// T gives vec (W doubles), bits (W unsigned 64-bit integers), width W and
// sqrt(vec). G groups of W lanes run interleaved to hide the latency of the
// division and the square root.
template <class T, int G>
void solve_lanes(const eigpair_work &work, std::uint64_t first, std::uint64_t last) {
  using vec = typename T::vec;
  using bits = typename T::bits;
  constexpr int W = T::width;
  constexpr int L = W * G;
  const voxbox::eigpair_field &f = work.field;
  const std::uint64_t len = work.unit_length;
  const double q = default_start_component;

  const vec one = vec{} + 1.0;
  const vec tole = vec{} + work.limits.tolerance;
  const bits nite = bits{} + work.limits.cap;
  const bits abs_mask = bits{} + 0x7fffffffffffffffull;

  vec a[9][G], x[3][G], y[3][G], s[G];
  // The first step's factor of y.x (power_scaling.h), 1 in every later step.
  vec dot_scale[G];
  bits steps[G] = {}, busy[G] = {};
  std::uint64_t unit[L] = {}, row[L] = {};
  power_scale scale[L] = {};
  std::uint64_t next_unit = first;
  int busy_lanes = 0;

  // Lane j of group g holds (unit[l], row[l]) with l = g * W + j; x already
  // holds the element's start.
  auto load_element = [&](int g, int j) {
    const int l = g * W + j;
    const std::uint64_t i = unit[l] * len + row[l];
    double matrix[9], start[3];
    for (int p = 0; p < 9; ++p) matrix[p] = f.a[matrix_input[p]][i];
    for (int c = 0; c < 3; ++c) start[c] = x[c][g][j];
    scale[l] = scale_power_problem(matrix, start);
    for (int p = 0; p < 9; ++p) a[p][g][j] = matrix[p];
    for (int c = 0; c < 3; ++c) x[c][g][j] = start[c];
    dot_scale[g][j] = scale_back(1.0, scale[l].start);
    steps[g][j] = 0;
  };
  // Starts the next unit in the lane, or parks the lane on the identity
  // (harmless arithmetic, never reported) when none is left.
  auto start_unit = [&](int g, int j) {
    const int l = g * W + j;
    if (next_unit == last) {
      for (int p = 0; p < 9; ++p) a[p][g][j] = (p % 4 == 0) ? 1.0 : 0.0;
      for (int c = 0; c < 3; ++c) x[c][g][j] = q;
      dot_scale[g][j] = 1.0;
      busy[g][j] = 0;
      return false;
    }
    unit[l] = next_unit++;
    row[l] = 0;
    const std::uint64_t i = unit[l] * len;
    x[0][g][j] = work.warm ? q : f.sx[i];
    x[1][g][j] = work.warm ? q : f.sy[i];
    x[2][g][j] = work.warm ? q : f.sz[i];
    load_element(g, j);
    busy[g][j] = ~0ull;
    return true;
  };

  for (int g = 0; g < G; ++g)
    for (int j = 0; j < W; ++j) busy_lanes += start_unit(g, j);

  for (std::uint64_t round = 1; busy_lanes > 0; ++round) {
    if (round % steps_between_stop_checks == 0 && stop_requested(work.limits)) return;
    bits done_any = bits{};
    bits done[G];
    for (int g = 0; g < G; ++g) {
      // y = A x, column by column as mtimes_mv forms it.
      for (int r = 0; r < 3; ++r) y[r][g] = a[r][g] * x[0][g];
      for (int r = 0; r < 3; ++r) y[r][g] = a[3 + r][g] * x[1][g] + y[r][g];
      for (int r = 0; r < 3; ++r) y[r][g] = a[6 + r][g] * x[2][g] + y[r][g];
      // The sums of norm_v and dot_vv start from +0.0; adding it to the first
      // term changes at most the sign of a zero d, which |d - 1| ignores.
      vec ss = y[0][g] * y[0][g];
      ss = ss + y[1][g] * y[1][g];
      ss = ss + y[2][g] * y[2][g];
      s[g] = T::sqrt(ss);
      const vec rf = one / s[g];
      for (int r = 0; r < 3; ++r) y[r][g] = y[r][g] * rf;
      vec d = y[0][g] * x[0][g];
      d = d + y[1][g] * x[1][g];
      d = d + y[2][g] * x[2][g];
      d = d * dot_scale[g];
      dot_scale[g] = one;
      const vec dev = (vec)((bits)(d - one) & abs_mask);
      steps[g] += 1;
      // A NaN norm ends the element as in eig_power: nothing later changes.
      done[g] = ((bits)(dev < tole) | (bits)(steps[g] == nite) | (bits)(s[g] != s[g])) & busy[g];
      done_any |= done[g];
      for (int r = 0; r < 3; ++r) x[r][g] = y[r][g];
    }

    bool any = false;
    for (int j = 0; j < W; ++j) any |= done_any[j] != 0;
    if (!any) continue;

    for (int g = 0; g < G; ++g)
      for (int j = 0; j < W; ++j) {
        if (!done[g][j]) continue;
        const int l = g * W + j;
        const std::uint64_t i = unit[l] * len + row[l];
        if (f.vx) f.vx[i] = canonical_nan(y[0][g][j]);
        if (f.vy) f.vy[i] = canonical_nan(y[1][g][j]);
        if (f.vz) f.vz[i] = canonical_nan(y[2][g][j]);
        const int back = scale[l].matrix + (steps[g][j] == 1 ? scale[l].start : 0);
        if (f.value) f.value[i] = canonical_nan(scale_back(s[g][j], back));
        // Warm start chains within the unit: x already holds this eigenvector.
        if (++row[l] < len)
          load_element(g, j);
        else
          busy_lanes -= !start_unit(g, j);
      }
  }
}

}  // namespace

}  // namespace voxbox::detail

#endif
