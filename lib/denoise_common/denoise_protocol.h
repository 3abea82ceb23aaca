// What the two denoisers' sides of the host protocol share: the messages of
// their common checks, in their order, and the rough work of a call.
#ifndef VOXBOX_DENOISE_COMMON_DENOISE_PROTOCOL_H
#define VOXBOX_DENOISE_COMMON_DENOISE_PROTOCOL_H

#include <cstddef>
#include <cstdint>

#include "lib/protocol/checks.h"
#include "voxbox/denoise.h"

// The entries every denoiser's table opens with: the counts and the volume;
// count_message is the routine's own sentence for a wrong input count.
#define VOXBOX_DENOISE_VOLUME_MESSAGES(count_message)                                             \
  {"invalidNumberOfInputs", count_message},                                                       \
      {"tooManyOutputs", "At most one output is allowed."},                                       \
      {"invalidVolume", "The volume must be a real, dense double array."},                        \
      {"tooManyDimensions", "The volume must have at most three dimensions."},                    \
      {"volumeTooLarge", "The volume must have fewer than 2^31 elements."},                       \
      {"extentTooLarge", "Each extent of the volume must be below 2^31 - 1024."}

#define VOXBOX_SEARCH_RADIUS_MESSAGE \
  {"invalidSearchRadius", "The search radius must be a finite number of at least 0."}
#define VOXBOX_RICIAN_SWITCH_MESSAGE {"invalidRicianSwitch", "The Rician switch must be a finite number."}

// The entries voldenoise's and voldenoise_local's tables open with.
#define VOXBOX_DENOISE_MESSAGES(count_message)                                                    \
  VOXBOX_DENOISE_VOLUME_MESSAGES(count_message), VOXBOX_SEARCH_RADIUS_MESSAGE,                    \
      {"invalidBlockSize", "The block half-size must be a finite number of at least 0."},         \
      {"blockTooLarge",                                                                           \
       "The block must not hold more voxels than the volume or 2^20, whichever is more."},        \
      VOXBOX_RICIAN_SWITCH_MESSAGE

namespace voxbox::detail {

// The denoisers' first checks, in order: the volume a real, dense double
// array with at most three extents, fewer than 2^31 elements (in one call)
// and, when it has elements, every extent below 2^31 - 1024. The view's data
// is null and its extents 0 when the volume is empty; count its elements.
struct checked_volume {
  volume_view view{nullptr, 0, 0, 0};
  std::size_t count = 0;
};
checked_volume check_denoise_volume(const char *routine, const arg &volume, volume_reach reach);

// A finite number, else the reason.
double read_finite(const char *routine, const arg &a, const char *reason);
// A finite number truncated toward zero, at least 0, else the reason.
double read_radius(const char *routine, const arg &a, const char *reason);

}  // namespace voxbox::detail

namespace voxbox::glue {

// Elementary steps of a denoiser's call on a volume, roughly, to tell a short
// call from a long one.
inline double denoise_work(const volume_view &v, std::int32_t search_radius, std::int32_t block_radius) {
  const double search = 2.0 * search_radius + 1, block = 2.0 * block_radius + 1;
  return double(v.nx) * double(v.ny) * double(v.nz) * search * search * search * block * block * block;
}

}  // namespace voxbox::glue

#endif
