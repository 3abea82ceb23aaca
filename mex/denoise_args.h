// Argument checks shared by the two denoiser gateways. Both take the volume
// first, then the search radius and the block half-size, and the Rician
// switch last; voldenoise has its noise level in between and checks it
// itself. Every failure ends the call with "<routine>:<reason>" and one
// sentence.
#ifndef VOXBOX_DENOISE_DENOISE_ARGS_H
#define VOXBOX_DENOISE_DENOISE_ARGS_H

#include <cstdint>

#include "mex/host_api.h"

// A block may hold at most this many voxels, or as many as the volume when
// that is more: it bounds each worker's block buffer (and the time one block
// comparison takes) by the volume's own size, whatever half-size is asked for.
constexpr double block_voxel_floor = 1048576;  // 2^20
// Hence, for every volume that passes the checks (fewer than 2^31 elements),
// (2f+1)^3 < 2^31 and f <= 644.
constexpr int32_t max_block_half_size = 644;

struct denoise_args {
  const double *volume = nullptr;  // null when the volume has no element
  int32_t nx = 0, ny = 0, nz = 0;  // a 2-D volume is one slice: nz = 1
  int32_t v = 0;  // search radius, reduced to the largest extent (no candidate lies farther)
  int32_t f = 0;  // block half-size; (2f+1)^3 <= max(element count, 2^20)
  bool rician = false;  // on when the switch truncates to an integer above 0
  bool empty() const { return nx == 0 || ny == 0 || nz == 0; }
};

// Checks, in this order: exactly expected_inputs inputs (invalidInputCount);
// at most one output (tooManyOutputs); input 0 a real, dense double array
// (invalidVolume) with at most three extents (tooManyDimensions), fewer than
// 2^31 elements (volumeTooLarge) and, when it has elements, every extent
// below 2^31 - 1024 (extentTooLarge: coordinates next to a block stay in 32
// bits); inputs 1 and 2 finite numbers of at least 0 after truncation toward
// zero (invalidSearchRadius, invalidBlockSize), a block of (2f+1)^3 voxels
// no larger than the volume or 2^20 voxels, whichever is more (blockTooLarge;
// only checked for a volume with elements); the last input a finite number
// (invalidRicianSwitch).
// Scalars are read as the host reads them: the first element of a dense
// numeric or logical array. A block half-size larger than an extent is
// allowed: mirroring keeps reflecting (see mirror_index). An empty volume
// gives nx = ny = nz = 0 and f = 0.
denoise_args read_denoise_args(const char *routine, int output_count, int input_count,
                               const mxArray **inputs, int expected_inputs);

#endif
