// The rules every routine's checks are made of: counts, classes, extents and
// the one rule for scalar parameters. Nothing here fails a call by itself;
// each routine's check decides which reason a broken rule gives.
#ifndef VOXBOX_PROTOCOL_ARG_RULES_H
#define VOXBOX_PROTOCOL_ARG_RULES_H

#include <cstddef>

#include "lib/protocol/checks.h"

namespace voxbox::detail::rules {

// Input count in [min_inputs, max_inputs], else invalidNumberOfInputs; then at
// most max_outputs outputs, else tooManyOutputs.
void check_counts(const char *routine, int input_count, int min_inputs, int max_inputs,
                  int output_count, int max_outputs);

// Dense (not sparse), real, double.
bool is_real_double(const arg &a);

std::size_t dimension_count(const arg &a);
// Extent d, 1 beyond the last one.
std::size_t extent(const arg &a, std::size_t d);
// Total element count; false when the product does not fit std::size_t.
bool element_count(const arg &a, std::size_t *count);
// A count that fits: elements in memory always do.
std::size_t elements_of(const arg &a);

// Overflow-checked product in std::size_t.
bool checked_mul(std::size_t a, std::size_t b, std::size_t *out);

// The scalar rule, the same for every scalar parameter of every routine: a
// real, dense array of one element of a numeric class (double, single or an
// integer class) or logical, read as a double. False for anything else:
// complex, sparse, char, cell, struct, empty or more than one element.
bool read_scalar(const arg &a, double *value);

// Truncates v toward zero into a std::size_t; false for NaN, infinities,
// values below 0 after truncation and values beyond limit.
bool truncate_to_size(double v, std::size_t limit, std::size_t *out);

// Fails with outOfMemory unless `fits` and count doubles have a byte count
// that fits std::size_t, so that no output is ever allocated short.
void check_output_count(const char *routine, bool fits, std::size_t count);

}  // namespace voxbox::detail::rules

#endif
