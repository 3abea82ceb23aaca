// Dominant eigenpair of every element of a field of 3x3 matrices, by power
// iteration.
#ifndef VOXBOX_EIGPAIRFIELD_H
#define VOXBOX_EIGPAIRFIELD_H

#include <cstdint>

#include "voxbox/control.h"

namespace voxbox {

// The field: nine rows x cols arrays holding the matrix row by row (a11, a12,
// a13, a21, ...), optional start vectors, and up to four results. A null
// result is not written. With sx, sy and sz all non-null every element starts
// from its own vector; otherwise each element starts from the eigenvector of
// the element before it in its column (the head of a column from the default
// start vector).
struct eigpair_field {
  double *vx, *vy, *vz, *value;
  const double *a[9];
  const double *sx, *sy, *sz;
  std::uint64_t rows, cols;
};

// Runs at most cap steps per element and stops after the step whose
// normalised product y meets |y.x - 1| < tolerance; with a cap of 0 the
// eigenvector is the normalised start vector and the value 0. Uses the
// processor's widest lanes and its threads; every choice gives the same bits,
// and every NaN result is the positive quiet NaN. The control
// (voxbox/control.h) may stop the call, which then throws voxbox::interrupted.
void eigpairfield(const eigpair_field &field, std::uint64_t cap, double tolerance,
                  const control *c = nullptr);

}  // namespace voxbox

#endif
