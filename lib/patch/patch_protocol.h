// The patch routines' side of the host protocol (lib/protocol/checks.h): what
// each call needs once its arguments passed, its check, its messages in the
// order of its checks, and its glue, the one body every host runs.
#ifndef VOXBOX_PATCH_PATCH_PROTOCOL_H
#define VOXBOX_PATCH_PATCH_PROTOCOL_H

#include <cstddef>

#include "lib/protocol/checks.h"
#include "voxbox/patch.h"

namespace voxbox {

struct patchgather_call {
  const double *x;
  block_grid grid;
  std::size_t rows, cols;  // of the patch matrix
};
struct patchscatter_call {
  const double *patches;
  block_grid grid;
  std::size_t dims;  // of the output, 2 or 3; its extents are grid.n
};
struct patchtally_call {
  block_grid grid;
  std::size_t dims;
};

// The output counts are those a MEX host passes: 0 means one result, as 1 does.
patchgather_call check_patchgather(const arg *inputs, int input_count, int output_count);
patchscatter_call check_patchscatter(const arg *inputs, int input_count, int output_count);
patchtally_call check_patchtally(const arg *inputs, int input_count, int output_count);

inline constexpr message_entry patchgather_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidX", "X should be a 2-D or 3-D double matrix."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    out_of_memory,
    interrupted_entry,
};

inline constexpr message_entry patchscatter_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidB", "B should be a double matrix."},
    {"invalidOutputSize", "Invalid output matrix size."},
    {"invalidOutputDimensions", "Output matrix can only be 2-D or 3-D."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    {"tooFewElements", "B has fewer elements than block length times block count."},
    out_of_memory,
    interrupted_entry,
};

inline constexpr message_entry patchtally_messages[] = {
    {"invalidNumberOfInputs", "Invalid number of input arguments."},
    {"tooManyOutputs", "Too many output arguments."},
    {"invalidOutputSize", "Invalid output matrix size."},
    {"invalidOutputDimensions", "Output matrix can only be 2-D or 3-D."},
    {"invalidBlockSize", "Invalid block size."},
    {"invalidStepSize", "Invalid step size."},
    {"blockTooLarge", "Block size too large."},
    out_of_memory,
    interrupted_entry,
};

namespace glue {

// Elementary steps of a call, roughly, to tell a short call from a long one.
inline double grid_elements(const block_grid &g) { return double(g.n[0]) * double(g.n[1]) * double(g.n[2]); }
inline double grid_work(const block_grid &g) {
  return double(g.p[0]) * double(g.p[1]) * double(g.p[2]) * double(g.b[0]) * double(g.b[1]) * double(g.b[2]);
}

template <class Host>
void patchgather(Host &host) {
  const patchgather_call c = check_patchgather(host.args(), host.input_count(), host.output_count());
  double *out = host.result({c.rows, c.cols});
  host.compute(double(c.rows) * double(c.cols),
               [&](const control *ctl) { voxbox::patchgather(c.x, c.grid, out, ctl); });
}

template <class Host>
void patchscatter(Host &host) {
  const patchscatter_call c = check_patchscatter(host.args(), host.input_count(), host.output_count());
  double *out = host.result({c.grid.n, c.grid.n + c.dims});
  host.compute(grid_elements(c.grid) + grid_work(c.grid),
               [&](const control *ctl) { voxbox::patchscatter(c.patches, c.grid, out, ctl); });
}

template <class Host>
void patchtally(Host &host) {
  const patchtally_call c = check_patchtally(host.args(), host.input_count(), host.output_count());
  double *out = host.result({c.grid.n, c.grid.n + c.dims});
  host.compute(grid_elements(c.grid), [&](const control *ctl) { voxbox::patchtally(c.grid, out, ctl); });
}

}  // namespace glue

}  // namespace voxbox

#endif
