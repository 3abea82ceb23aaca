// patchscatter(B, output matrix size, block size[, step size]): the columns of
// the patch matrix B added back into a new array at their blocks' places.
#include "mex/gateway.h"
#include "mex/grid_args.h"
#include "voxbox/patch.h"

namespace {

const char routine[] = "patchscatter";

void scatter(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  using namespace patch;
  check_arg_counts(routine, input_count, 3, 4, output_count);
  const mxArray *patches = inputs[0];
  const mxArray *size = inputs[1];
  const mxArray *block = inputs[2];
  const mxArray *step = input_count == 4 ? inputs[3] : nullptr;

  if (!gateway::is_real_double(patches) || gateway::dimension_count(patches) > 2)
    gateway::fail(routine, "invalidB", "B should be a double matrix.");
  std::size_t dims = 0;
  const block_grid g = read_output_grid(routine, size, block, step, &dims);
  const std::size_t *n = g.n;

  // Only B's first L N elements are read; a shorter B is refused rather than
  // read past its end. A count that overflows is beyond any B.
  std::size_t blocks = 0, needed = 0, held = 0;
  if (!block_count(g, &blocks) || !gateway::checked_mul(block_length(g), blocks, &needed) ||
      !gateway::element_count(patches, &held) || held < needed)
    gateway::fail(routine, "tooFewElements", "B has fewer elements than block length times block count.");

  std::size_t count = 0;
  const bool fits = element_count(g, &count);
  check_output_count(routine, fits, count);
  const mwSize extents[3] = {static_cast<mwSize>(n[0]), static_cast<mwSize>(n[1]),
                             static_cast<mwSize>(n[2])};
  outputs[0] = mxCreateNumericArray(static_cast<mwSize>(dims), extents, mxDOUBLE_CLASS, mxREAL);
  voxbox::patchscatter(mxGetPr(patches), g, mxGetPr(outputs[0]));
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { scatter(output_count, outputs, input_count, inputs); });
}
