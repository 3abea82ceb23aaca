/*
 * Validates the size vectors that describe a block grid and builds the grid from them. Each vector
 * goes through two stages, shape first and values second, because reading the values relies on the
 * shape check for the element type and length. Two-dimensional input is carried as three axes with
 * 1 in the third, so the grid code needs no separate case.
 */
#include "mex/grid_args.h"

#include <limits>

#include "mex/gateway.h"

namespace patch {

// The extern declarations in the header give these constants external linkage, which a const at
// namespace scope would otherwise lack.
const vector_kind output_size_arg = {"invalidOutputSize", "Invalid output matrix size."};
const vector_kind block_size_arg = {"invalidBlockSize", "Invalid block size."};
const vector_kind step_size_arg = {"invalidStepSize", "Invalid step size."};

void check_arg_counts(const char *routine, int input_count, int min_inputs, int max_inputs,
                      int output_count) {
  if (input_count < min_inputs || input_count > max_inputs)
    gateway::fail(routine, "invalidNumberOfInputs", "Invalid number of input arguments.");
  if (output_count > 1) gateway::fail(routine, "tooManyOutputs", "Too many output arguments.");
}

// Sparse storage holds fewer values than its shape, so a sparse vector is
// refused with the other class failures rather than read as dense.
static bool is_small_double_matrix(const mxArray *a) {
  return gateway::is_real_double(a) && gateway::dimension_count(a) <= 2;
}

std::size_t check_output_size_shape(const char *routine, const mxArray *a) {
  if (!is_small_double_matrix(a)) gateway::fail(routine, output_size_arg.reason, output_size_arg.message);
  std::size_t count = 0;
  if (!gateway::element_count(a, &count) || (count != 2 && count != 3))
    gateway::fail(routine, "invalidOutputDimensions", "Output matrix can only be 2-D or 3-D.");
  return count;
}

void check_vector_shape(const char *routine, const mxArray *a, std::size_t dims,
                        const vector_kind &kind) {
  std::size_t count = 0;
  if (!is_small_double_matrix(a) || !gateway::element_count(a, &count) || count != dims)
    gateway::fail(routine, kind.reason, kind.message);
}

void read_vector(const char *routine, const mxArray *a, std::size_t dims, const vector_kind &kind,
                 std::size_t out[3]) {
  // Reads dims elements with no check of its own, so the shape check must have passed.
  const double *v = mxGetPr(a);
  out[2] = 1;
  // For example, 2.9999999 is read as 3 and 2.5 as 2, but 0.9999999 is refused even though the
  // added 0.01 would lift it past 1.
  for (std::size_t d = 0; d < dims; ++d) {
    // The value is compared as passed, before the 0.01 that absorbs
    // representation error is added; !(v >= 1) also catches NaN.
    if (!(v[d] >= 1) ||
        !gateway::truncate_to_size(v[d] + 0.01, std::numeric_limits<std::size_t>::max(), &out[d]))
      gateway::fail(routine, kind.reason, kind.message);
  }
}

block_grid build_grid(const char *routine, const std::size_t n[3], const std::size_t b[3],
                      const std::size_t s[3]) {
  // A zero extent fails here too, since block sizes are at least 1. For 2-D input the third axis
  // compares 1 with 1.
  for (int d = 0; d < 3; ++d)
    if (n[d] < b[d]) gateway::fail(routine, "blockSizeTooLarge", "Block size too large.");
  return voxbox::make_block_grid(n, b, s);
}

void check_output_count(const char *routine, bool fits, std::size_t count) {
  // fits is tested first because count means nothing after an overflow. With 64-bit sizes and
  // 8-byte doubles the largest count accepted is 2^61 - 1.
  if (!fits || count > std::numeric_limits<std::size_t>::max() / sizeof(double))
    gateway::fail_out_of_memory(routine);
}

block_grid read_output_grid(const char *routine, const mxArray *size, const mxArray *block,
                            const mxArray *step, std::size_t *dims_out) {
  // The length of the size vector fixes how long block and step must be, so it is checked first.
  const std::size_t dims = check_output_size_shape(routine, size);
  check_vector_shape(routine, block, dims, block_size_arg);
  if (step) check_vector_shape(routine, step, dims, step_size_arg);

  std::size_t n[3], b[3], s[3] = {1, 1, 1};
  read_vector(routine, size, dims, output_size_arg, n);
  read_vector(routine, block, dims, block_size_arg, b);
  if (step) read_vector(routine, step, dims, step_size_arg, s);
  *dims_out = dims;
  return build_grid(routine, n, b, s);
}

}  // namespace patch
