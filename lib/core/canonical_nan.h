// Which of two NaN operands an x86 operation passes on depends on the operand
// order the compiler picks (it may commute an addition), so the sign and
// payload of a NaN result could differ between builds, loops and
// instruction-set paths. Routines write every NaN result as the one positive
// quiet NaN instead. Internal linkage: code built for wider instruction sets
// includes this too.
#ifndef VOXBOX_CORE_CANONICAL_NAN_H
#define VOXBOX_CORE_CANONICAL_NAN_H

#include <limits>

namespace voxbox::detail {

static inline double canonical_nan(double v) { return v == v ? v : std::numeric_limits<double>::quiet_NaN(); }

}  // namespace voxbox::detail

#endif
