// Argument checks shared by the gateways of patchgather, patchscatter and
// patchtally: argument counts, the shapes and values of the size vectors and
// the grid build, each failing with "<routine>:<reason>" and its fixed message.
// Every failure ends the call through the host and never returns.
#ifndef VOXBOX_PATCH_GRID_ARGS_H
#define VOXBOX_PATCH_GRID_ARGS_H

#include <cstddef>

#include "mex/host_api.h"
#include "voxbox/patch.h"

namespace patch {

using voxbox::block_grid;

// A size vector argument: the reason and message of its failures.
struct vector_kind {
  const char *reason;
  const char *message;
};
extern const vector_kind output_size_arg;
extern const vector_kind block_size_arg;
extern const vector_kind step_size_arg;

// Input count in [min_inputs, max_inputs], then at most one output.
void check_arg_counts(const char *routine, int input_count, int min_inputs, int max_inputs,
                      int output_count);

// Class, complexity and dimensions of the output matrix size, then its element
// count, which must be 2 or 3 and is returned as the dimension count D.
std::size_t check_output_size_shape(const char *routine, const mxArray *a);

// A dense real double 1 x D or D x 1 vector; fails with the kind's message.
void check_vector_shape(const char *routine, const mxArray *a, std::size_t dims,
                        const vector_kind &kind);

// Reads the D values of a vector that passed its shape check into out[0..2]
// (out[2] = 1 when D = 2). A value below 1, NaN, or one whose integer part of
// v + 0.01 does not fit the size type fails with the kind's message.
void read_vector(const char *routine, const mxArray *a, std::size_t dims, const vector_kind &kind,
                 std::size_t out[3]);

// Fails with "Block size too large." when a block exceeds its extent, else
// returns the grid.
block_grid build_grid(const char *routine, const std::size_t n[3], const std::size_t b[3],
                      const std::size_t s[3]);

// Fails with "Out of memory." unless `fits` and count doubles have a byte
// count that fits the size type, so that no output is ever allocated short.
// The grid of patchscatter and patchtally: the shapes of the output size, the
// block size and the step size (null when not given), then their values, then
// the grid build. dims receives the output's dimension count, 2 or 3.
block_grid read_output_grid(const char *routine, const mxArray *size, const mxArray *block,
                            const mxArray *step, std::size_t *dims);

void check_output_count(const char *routine, bool fits, std::size_t count);

}  // namespace patch

#endif
