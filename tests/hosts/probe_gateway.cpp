// A module that exercises the host contract, driven by its first input:
// 1 fills slot 0; 2 leaves a temporary array and block behind and fails;
// 3 asks the host for more memory than it allows; 4 lets the gateway run out
// of memory of its own.
#include <limits>
#include <vector>

#include "hosts/mex/gateway.h"

extern "C" void mexFunction(int, mxArray **outputs, int input_count, const mxArray **inputs) {
  gateway::run("probe", [&] {
    if (input_count < 1 || !mxIsDouble(inputs[0]) || mxIsEmpty(inputs[0]))
      gateway::fail("probe:invalidInput", "Give a code.");
    const double code = mxGetScalar(inputs[0]);
    if (code == 1) {
      outputs[0] = mxCreateDoubleMatrix(2, 3, mxREAL);
      mxGetPr(outputs[0])[5] = 7;
    } else if (code == 2) {
      mxCreateDoubleMatrix(4, 4, mxREAL);
      mxCalloc(10, 8);
      gateway::fail("probe:failed", "Failed on purpose.");
    } else if (code == 3) {
      mxCreateDoubleMatrix(1u << 20, 1u << 20, mxREAL);
    } else if (code == 4) {
      // 2^60 elements in 64-bit builds: beyond what any allocation may hold.
      std::vector<double> too_big(static_cast<std::size_t>(1) << (std::numeric_limits<std::size_t>::digits - 4));
    }
  });
}
