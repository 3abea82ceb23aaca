// Power iteration on one 3x3 matrix: the dominant eigenvector and the
// magnitude of the dominant eigenvalue.
#ifndef VOXBOX_EIGPAIRFIELD_EIG_POWER_H
#define VOXBOX_EIGPAIRFIELD_EIG_POWER_H

#include <cstdint>

namespace voxbox::detail {

class call_control;

// The iteration cap and the convergence tolerance of one call, and the
// control that may stop it; they travel with it, so calls from several
// threads at once do not meet.
struct power_limits {
  std::uint64_t cap;
  double tolerance;
  call_control *control = nullptr;
};

// An element may need up to cap steps (2^64 - 1 at most): every this many
// steps the iteration asks its control whether to stop. A stopped call's
// results are discarded, so where it stops changes no bit of a finished one.
constexpr std::uint64_t steps_between_stop_checks = std::uint64_t(1) << 16;
bool stop_requested(const power_limits &limits);

// Each component of the default start vector: 1.0 / sqrt(3.0) in doubles.
constexpr double default_start_component = 0.57735026918962584;

// matrix: 9 doubles, column-major (positions 0-2 the first column).
// start: 3 doubles, used unchanged (not normalised).
// scratch: 6 doubles owned by the caller; positions 0-2 the product of the
// current step, 3-5 the current iterate.
// Runs at most limits.cap steps; stops after the step whose normalised product
// y satisfies |y.x - 1| < limits.tolerance, or after the first step whose
// norm is NaN (every later step would give the same all-NaN result). Writes y
// to eigenvector and the norm of the last product (before scaling) to value.
// An element whose entries or start lie far from 1 in magnitude runs scaled by
// powers of two (power_scaling.h), so every finite matrix stays in range. With
// a cap of 0 no product is formed: the eigenvector is the start vector scaled
// by the reciprocal of its norm and the value is 0. Told to stop, it returns
// with whatever it has.
void eig_power(double *eigenvector, double *value, const double *matrix, const double *start,
               double *scratch, const power_limits &limits);

}  // namespace voxbox::detail

#endif
