// Work units of one field computation: in explicit start every element is a
// unit of its own, in warm start every column is one (its elements chain).
// Units are independent, so any split of them over lanes and threads gives the
// same results. Internal to eigpair/.
#ifndef VOXBOX_EIGPAIRFIELD_EIGPAIR_UNITS_H
#define VOXBOX_EIGPAIRFIELD_EIGPAIR_UNITS_H

#include <cstdint>

#include "core/canonical_nan.h"
#include "eigpairfield/eig_power.h"
#include "voxbox/eigpair.h"

namespace voxbox::detail {

struct eigpair_work {
  voxbox::eigpair_field field;
  power_limits limits;
  bool warm;
  std::uint64_t unit_length;  // elements per unit: the rows in warm start, else 1
};

// Matrix position p of eig_power's column-major layout (0-2 the first column)
// comes from input array matrix_input[p] of eigpair_field::a (row by row).
constexpr int matrix_input[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

// Every NaN result is written as the one positive quiet NaN
// (core/canonical_nan.h): which NaN operand an operation passes on would
// otherwise differ between builds and lane paths.

// Compute units [first, last) under work.limits.
using units_solver = void (*)(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

// The reference: one element after another through eig_power.
void solve_units_scalar(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

// Several units side by side in SIMD lanes, each lane in eig_power's order.
// Need a cap of at least 1; the wider ones only where the processor has them.
void solve_units_sse2(const eigpair_work &work, std::uint64_t first, std::uint64_t last);
void solve_units_avx2(const eigpair_work &work, std::uint64_t first, std::uint64_t last);
void solve_units_avx512(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

}  // namespace voxbox::detail

#endif
