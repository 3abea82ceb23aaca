// The checks of patchgather, patchscatter and patchtally. They share one
// grammar: the size vectors' shapes are checked before their values, and the
// grid is built last.
#include <limits>

#include "lib/patch/patch_protocol.h"
#include "lib/protocol/arg_rules.h"

namespace voxbox {

namespace {

using namespace detail::rules;

// A size vector argument and the reason of its failures.
struct vector_kind {
  const char *reason;
};
constexpr vector_kind output_size_arg{"invalidOutputSize"};
constexpr vector_kind block_size_arg{"invalidBlockSize"};
constexpr vector_kind step_size_arg{"invalidStepSize"};

// Sparse storage holds fewer values than its shape, so a sparse vector is
// refused with the other class failures rather than read as dense.
bool is_small_double_matrix(const arg &a) { return is_real_double(a) && dimension_count(a) <= 2; }

// Class, complexity and dimensions of the output matrix size, then its element
// count, which must be 2 or 3 and is returned as the dimension count D.
std::size_t check_output_size_shape(const char *routine, const arg &a) {
  if (!is_small_double_matrix(a)) fail(routine, output_size_arg.reason);
  std::size_t count = 0;
  if (!element_count(a, &count) || (count != 2 && count != 3)) fail(routine, "invalidOutputDimensions");
  return count;
}

// A dense real double 1 x D or D x 1 vector.
void check_vector_shape(const char *routine, const arg &a, std::size_t dims, const vector_kind &kind) {
  std::size_t count = 0;
  if (!is_small_double_matrix(a) || !element_count(a, &count) || count != dims)
    fail(routine, kind.reason);
}

// Reads the D values of a vector that passed its shape check into out[0..2]
// (out[2] = 1 when D = 2). A value below 1, NaN, or one whose integer part of
// v + 0.01 does not fit the size type fails with the kind's reason.
void read_vector(const char *routine, const arg &a, std::size_t dims, const vector_kind &kind,
                 std::size_t out[3]) {
  const double *v = static_cast<const double *>(a.data);
  out[2] = 1;
  for (std::size_t d = 0; d < dims; ++d) {
    // The value is compared as passed, before the 0.01 that absorbs
    // representation error is added; !(v >= 1) also catches NaN.
    if (!(v[d] >= 1) || !truncate_to_size(v[d] + 0.01, std::numeric_limits<std::size_t>::max(), &out[d]))
      fail(routine, kind.reason);
  }
}

block_grid build_grid(const char *routine, const std::size_t n[3], const std::size_t b[3],
                      const std::size_t s[3]) {
  for (int d = 0; d < 3; ++d)
    if (n[d] < b[d]) fail(routine, "blockTooLarge");
  return make_block_grid(n, b, s);
}

// The grid of patchscatter and patchtally: the shapes of the output size, the
// block size and the step size (null when not given), then their values, then
// the grid build.
block_grid read_output_grid(const char *routine, const arg &size, const arg &block, const arg *step,
                            std::size_t *dims_out) {
  const std::size_t dims = check_output_size_shape(routine, size);
  check_vector_shape(routine, block, dims, block_size_arg);
  if (step) check_vector_shape(routine, *step, dims, step_size_arg);

  std::size_t n[3], b[3], s[3] = {1, 1, 1};
  read_vector(routine, size, dims, output_size_arg, n);
  read_vector(routine, block, dims, block_size_arg, b);
  if (step) read_vector(routine, *step, dims, step_size_arg, s);
  *dims_out = dims;
  return build_grid(routine, n, b, s);
}

// Refuses an output grid whose element count has no byte count.
void check_grid_output(const char *routine, const block_grid &g) {
  std::size_t count = 0;
  const bool fits = element_count(g, &count);
  check_output_count(routine, fits, count);
}

}  // namespace

patchgather_call check_patchgather(const arg *inputs, int input_count, int output_count) {
  const char *routine = "patchgather";
  check_counts(routine, input_count, 2, 3, output_count, 1);
  const arg &x = inputs[0];
  const arg &block = inputs[1];
  const arg *step = input_count == 3 ? &inputs[2] : nullptr;

  const std::size_t dims = dimension_count(x);
  if (!is_real_double(x) || dims > 3) fail(routine, "invalidX");
  check_vector_shape(routine, block, dims, block_size_arg);
  if (step) check_vector_shape(routine, *step, dims, step_size_arg);

  std::size_t b[3], s[3] = {1, 1, 1};
  read_vector(routine, block, dims, block_size_arg, b);
  if (step) read_vector(routine, *step, dims, step_size_arg, s);
  const std::size_t n[3] = {extent(x, 0), extent(x, 1), extent(x, 2)};
  patchgather_call c{static_cast<const double *>(x.data), build_grid(routine, n, b, s), 0, 0};

  c.rows = block_length(c.grid);
  std::size_t count = 0;
  const bool fits = block_count(c.grid, &c.cols) && checked_mul(c.rows, c.cols, &count);
  check_output_count(routine, fits, count);
  return c;
}

patchscatter_call check_patchscatter(const arg *inputs, int input_count, int output_count) {
  const char *routine = "patchscatter";
  check_counts(routine, input_count, 3, 4, output_count, 1);
  const arg &patches = inputs[0];
  if (!is_real_double(patches) || dimension_count(patches) > 2) fail(routine, "invalidB");

  patchscatter_call c{static_cast<const double *>(patches.data), {}, 0};
  c.grid = read_output_grid(routine, inputs[1], inputs[2], input_count == 4 ? &inputs[3] : nullptr,
                            &c.dims);

  // Only B's first L N elements are read; a shorter B is refused rather than
  // read past its end. A count that overflows is beyond any B.
  std::size_t blocks = 0, needed = 0, held = 0;
  if (!block_count(c.grid, &blocks) || !checked_mul(block_length(c.grid), blocks, &needed) ||
      !element_count(patches, &held) || held < needed)
    fail(routine, "tooFewElements");
  check_grid_output(routine, c.grid);
  return c;
}

patchtally_call check_patchtally(const arg *inputs, int input_count, int output_count) {
  const char *routine = "patchtally";
  check_counts(routine, input_count, 2, 3, output_count, 1);
  patchtally_call c{};
  c.grid = read_output_grid(routine, inputs[0], inputs[1], input_count == 3 ? &inputs[2] : nullptr,
                            &c.dims);
  check_grid_output(routine, c.grid);
  return c;
}

}  // namespace voxbox
