// How a denoiser call uses threads: for its slabs and for the work around
// them (maps, merge, estimate), which is shared by lines (line_parts.h).
#ifndef VOXBOX_DENOISE_COMMON_SLAB_MODE_H
#define VOXBOX_DENOISE_COMMON_SLAB_MODE_H

namespace voxbox::detail {

// The slabs and the other work shared among threads, one per core, or
// everything one after another on the calling thread (the same bits either
// way; tests compare the two).
enum class slab_mode { threads, one_at_a_time };

}  // namespace voxbox::detail

#endif
