// patchtally(output matrix size, block size[, step size]): how many blocks of
// the grid cover each element of an array of that size.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mex/gateway.h"
#include "patch/count_coverage.h"
#include "mex/grid_args.h"

namespace {

const char routine[] = "patchtally";

struct free_deleter {
  void operator()(void *p) const { std::free(p); }
};

void tally(int output_count, mxArray **outputs, int input_count, const mxArray **inputs) {
  using namespace patch;
  check_arg_counts(routine, input_count, 2, 3, output_count);
  const mxArray *size = inputs[0];
  const mxArray *block = inputs[1];
  const mxArray *step = input_count == 3 ? inputs[2] : nullptr;

  std::size_t dims = 0;
  const block_grid g = read_output_grid(routine, size, block, step, &dims);
  const std::size_t *n = g.n;

  std::size_t count = 0;
  const bool fits = element_count(g, &count);
  check_output_count(routine, fits, count);

  // Counters from the standard allocator, held so that they are released also
  // when the host ends the call while creating the output.
  std::size_t counters = 0, bytes = 0;
  if (!coverage_counter_count(g, &counters) ||
      !gateway::checked_mul(counters, sizeof(std::size_t), &bytes))
    gateway::fail_out_of_memory(routine);
  std::unique_ptr<std::size_t, free_deleter> scratch(static_cast<std::size_t *>(std::malloc(bytes)));
  if (!scratch) gateway::fail_out_of_memory(routine);
  std::memset(scratch.get(), 0, bytes);
  count_coverage(g, scratch.get());

  const mwSize extents[3] = {static_cast<mwSize>(n[0]), static_cast<mwSize>(n[1]),
                             static_cast<mwSize>(n[2])};
  outputs[0] = mxCreateNumericArray(static_cast<mwSize>(dims), extents, mxDOUBLE_CLASS, mxREAL);
  write_coverage(g, scratch.get(), mxGetPr(outputs[0]));
}

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(routine, [&] { tally(output_count, outputs, input_count, inputs); });
}
