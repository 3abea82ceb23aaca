// Work units of one field computation: in explicit start every element is a
// unit of its own, in warm start every column is one (its elements chain).
// Units are independent, so any split of them over lanes and threads gives the
// same results. Internal to eigen/.
#ifndef VOXBOX_EIGPAIR_EIGPAIR_UNITS_H
#define VOXBOX_EIGPAIR_EIGPAIR_UNITS_H

#include <cstdint>

#include "eigpair/max_eigpair.h"

struct eigpair_work {
  eigpair_field field;
  bool warm;
  std::uint64_t unit_length;  // elements per unit: the rows in warm start, else 1
};

// Matrix position p of eig_power's column-major layout (0-2 the first column)
// comes from input array matrix_input[p] of eigpair_field::a (row by row).
constexpr int matrix_input[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

// Which of two NaN operands an x86 operation passes on depends on the operand
// order the compiler picks, so the sign and payload of a NaN result would
// differ between builds and lane paths. Every NaN is written as the one
// positive quiet NaN. (Internal linkage: wider-instruction-set files use it.)
static inline double canonical_nan(double v) { return v == v ? v : __builtin_nan(""); }

// Compute units [first, last) with the g_tole and g_nite in force.
using units_solver = void (*)(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

// The reference: one element after another through eig_power.
void solve_units_scalar(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

// Several units side by side in SIMD lanes, each lane in eig_power's order.
// Need g_nite >= 1; the wider ones only where the processor has them.
void solve_units_sse2(const eigpair_work &work, std::uint64_t first, std::uint64_t last);
void solve_units_avx2(const eigpair_work &work, std::uint64_t first, std::uint64_t last);
void solve_units_avx512(const eigpair_work &work, std::uint64_t first, std::uint64_t last);

#endif
