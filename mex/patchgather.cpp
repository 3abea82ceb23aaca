// patchgather(X, block size[, step size]): every block of the grid over X as
// the columns of an L x N patch matrix.
#include "mex/gateway.h"
#include "mex/grid_args.h"
#include "voxbox/patch.h"

namespace {

const char routine[] = "patchgather";

// X plays two parts: its dimension count sets the length required of the block and step vectors,
// and its extents bound the grid. The result is created only after the last check.
void gather(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  using namespace patch;
  check_arg_counts(routine, input_count, 2, 3, output_count);
  const mxArray *x = inputs[0];
  const mxArray *block = inputs[1];
  const mxArray *step = input_count == 3 ? inputs[2] : nullptr;

  const std::size_t dims = gateway::dimension_count(x);
  if (!gateway::is_real_double(x) || dims > 3)
    gateway::fail(routine, "invalidX", "X should be a 2-D or 3-D double matrix.");
  check_vector_shape(routine, block, dims, block_size_arg);
  if (step) check_vector_shape(routine, step, dims, step_size_arg);

  std::size_t b[3], s[3] = {1, 1, 1};
  read_vector(routine, block, dims, block_size_arg, b);
  if (step) read_vector(routine, step, dims, step_size_arg, s);
  // extent returns 1 past the last dimension, so a 2-D X becomes a single slice that matches b[2]
  // = s[2] = 1.
  const std::size_t n[3] = {gateway::extent(x, 0), gateway::extent(x, 1), gateway::extent(x, 2)};
  const block_grid g = build_grid(routine, n, b, s);

  const std::size_t rows = block_length(g);
  std::size_t cols = 0, count = 0;
  // If the block count overflows, the multiplication is skipped and count stays 0; fits alone then
  // makes the next call refuse.
  const bool fits = block_count(g, &cols) && gateway::checked_mul(rows, cols, &count);
  check_output_count(routine, fits, count);
  outputs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
  // The kernel receives bare pointers, so the result must have been sized from this same g.
  voxbox::patchgather(mxGetPr(x), g, mxGetPr(outputs[0]));
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { gather(output_count, outputs, input_count, inputs); });
}
