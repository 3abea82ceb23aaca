// How many threads a denoiser call's work shares: the rows of block centres
// of its slabs (slab_workers.h) and the work around them (line_parts.h).
#ifndef VOXBOX_DENOISE_COMMON_WORK_THREADS_H
#define VOXBOX_DENOISE_COMMON_WORK_THREADS_H

#include "core/cpu_count.h"

namespace voxbox::detail {

// A count of 1 runs everything one after another on the calling thread; 0
// (the default of the internal calls that tests make) means the CPUs this
// process may run on. The bits are the same for every count; tests compare
// them.
inline unsigned work_threads(unsigned threads) { return threads == 0 ? allowed_cpus() : threads; }

}  // namespace voxbox::detail

#endif
