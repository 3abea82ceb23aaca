// patchtally(output matrix size, block size[, step size]): how many blocks of
// the grid cover each element of an array of that size.
#include "mex/gateway.h"
#include "mex/grid_args.h"
#include "voxbox/patch.h"

namespace {

const char routine[] = "patchtally";

void tally(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  using namespace patch;
  check_arg_counts(routine, input_count, 2, 3, output_count);
  const mxArray *size = inputs[0];
  const mxArray *block = inputs[1];
  // Stays null when the step is left out, so inputs[2] is read only if a third argument was
  // passed.
  const mxArray *step = input_count == 3 ? inputs[2] : nullptr;

  std::size_t dims = 0;
  const block_grid g = read_output_grid(routine, size, block, step, &dims);
  const std::size_t *n = g.n;

  std::size_t count = 0;
  // The element count is worked out before anything is allocated, and both the count and whether
  // it fits go to check_output_count first.
  const bool fits = element_count(g, &count);
  check_output_count(routine, fits, count);

  // All three extents are filled in, but mxCreateNumericArray reads just the first dims of them:
  // with dims 2 and n = {5, 6, 1} the result is a 5 x 6 matrix.
  const mwSize extents[3] = {static_cast<mwSize>(n[0]), static_cast<mwSize>(n[1]),
                             static_cast<mwSize>(n[2])};
  outputs[0] = mxCreateNumericArray(static_cast<mwSize>(dims), extents, mxDOUBLE_CLASS, mxREAL);
  voxbox::patchtally(g, mxGetPr(outputs[0]));
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { tally(output_count, outputs, input_count, inputs); });
}
