// What the two denoisers' sides of the host protocol share: the messages of
// their common checks, in their order, and the rough work of a call.
#ifndef VOXBOX_DENOISE_COMMON_DENOISE_PROTOCOL_H
#define VOXBOX_DENOISE_COMMON_DENOISE_PROTOCOL_H

#include <cstdint>

#include "lib/protocol/checks.h"
#include "voxbox/denoise.h"

// The entries both tables open with; count_message is the routine's own
// sentence for a wrong input count.
#define VOXBOX_DENOISE_MESSAGES(count_message)                                                    \
  {"invalidNumberOfInputs", count_message},                                                       \
      {"tooManyOutputs", "At most one output is allowed."},                                       \
      {"invalidVolume", "The volume must be a real, dense double array."},                        \
      {"tooManyDimensions", "The volume must have at most three dimensions."},                    \
      {"volumeTooLarge", "The volume must have fewer than 2^31 elements."},                       \
      {"extentTooLarge", "Each extent of the volume must be below 2^31 - 1024."},                 \
      {"invalidSearchRadius", "The search radius must be a finite number of at least 0."},        \
      {"invalidBlockSize", "The block half-size must be a finite number of at least 0."},         \
      {"blockTooLarge",                                                                           \
       "The block must not hold more voxels than the volume or 2^20, whichever is more."},        \
      {"invalidRicianSwitch", "The Rician switch must be a finite number."}

namespace voxbox::glue {

// Elementary steps of a denoiser's call on a volume, roughly, to tell a short
// call from a long one.
inline double denoise_work(const volume_view &v, std::int32_t search_radius, std::int32_t block_radius) {
  const double search = 2.0 * search_radius + 1, block = 2.0 * block_radius + 1;
  return double(v.nx) * double(v.ny) * double(v.nz) * search * search * search * block * block * block;
}

}  // namespace voxbox::glue

#endif
