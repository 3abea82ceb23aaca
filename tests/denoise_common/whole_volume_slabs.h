// The slab workers over a whole volume, slab_count(nz) slabs of it (or a
// given number), for tests that run a worker without planning a region.
#ifndef VOXBOX_TESTS_DENOISE_COMMON_WHOLE_VOLUME_SLABS_H
#define VOXBOX_TESTS_DENOISE_COMMON_WHOLE_VOLUME_SLABS_H

#include <cstdint>

#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_workers.h"

namespace voxbox::detail {

inline void prepare_slab_accumulators(slab_accumulators &acc, int32_t nx, int32_t ny, int32_t nz, int32_t f,
                                      int32_t slabs) {
  prepare_slab_accumulators(acc, nx, ny, nz, f, slab_list(slabs, nz));
}

template <class Filter>
void run_slabs(const typename Filter::task &shared, slab_accumulators &acc, unsigned threads = 0) {
  run_slabs<Filter>(shared, slab_list(slab_count(shared.nz), shared.nz), acc, threads);
}

}  // namespace voxbox::detail

#endif
