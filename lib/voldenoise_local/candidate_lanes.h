// Neighbouring candidates of a search row that the adaptive worker tests and
// measures side by side, one lane each: four doubles (in AVX2 code one
// register, elsewhere two). Internal linkage: the AVX2 files include it too.
#ifndef VOXBOX_VOLDENOISE_LOCAL_CANDIDATE_LANES_H
#define VOXBOX_VOLDENOISE_LOCAL_CANDIDATE_LANES_H

#include <cstring>

#include "core/portability.h"

namespace voxbox::detail {

constexpr int candidate_lanes = 4;
typedef double_lanes<candidate_lanes> lane_vector;

VOXBOX_ALWAYS_INLINE static void load_lanes(lane_vector *v, const double *p) {
  std::memcpy(v, p, sizeof *v);
}

}  // namespace voxbox::detail

#endif
