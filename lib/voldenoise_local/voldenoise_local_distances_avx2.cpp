// The group distances built with -mavx2 (one register holds the four lanes),
// called only where the processor has it. Fused multiply-add is not enabled
// (and contraction is off), so the bits do not change.
#include "voldenoise_local/group_distances.h"

namespace voxbox::detail {

group_distances_fn group_distances_avx2(int32_t f) { return group_distances_for(f); }

}  // namespace voxbox::detail
