// eigpairfield(a11, a12, a13, a21, a22, a23, a31, a32, a33, sx, sy, sz, cap, tol)
// -> [vx, vy, vz, value]: the dominant eigenpair of every element of a field
// of 3x3 matrices.
#include "hosts/mex/gateway.h"
#include "voxbox/eigpair.h"

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run("eigpairfield", [&] {
    const std::vector<voxbox::arg> args = gateway::describe(input_count, inputs);
    voxbox::eigpairfield_call c = voxbox::check_eigpairfield(args.data(), input_count, output_count);
    // Results only for the slots the host provides (slot 0 always exists);
    // the library skips the others.
    double **fields[4] = {&c.field.vx, &c.field.vy, &c.field.vz, &c.field.value};
    const int provided = output_count < 1 ? 1 : output_count;
    gateway::result results[4];
    for (int k = 0; k < provided; ++k) {
      results[k] = gateway::create_result(c.field.rows, c.field.cols);
      *fields[k] = mxGetPr(results[k].get());
    }
    voxbox::eigpairfield(c.field, c.cap, c.tolerance, gateway::host_control());
    for (int k = 0; k < provided; ++k) outputs[k] = results[k].release();
  });
}
