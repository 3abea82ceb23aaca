// Neighbouring candidates of a search row that the adaptive worker tests and
// measures side by side, one lane each: four doubles (in AVX2 code one
// register, elsewhere two). Internal linkage: the AVX2 files include it too.
#ifndef VOXBOX_DENOISE_ADAPTIVE_CANDIDATE_LANES_H
#define VOXBOX_DENOISE_ADAPTIVE_CANDIDATE_LANES_H

namespace voxbox::detail {

constexpr int candidate_lanes = 4;
typedef double lane_vector __attribute__((vector_size(candidate_lanes * sizeof(double))));

__attribute__((always_inline)) static inline void load_lanes(lane_vector *v, const double *p) {
  __builtin_memcpy(v, p, sizeof *v);
}

}  // namespace voxbox::detail

#endif
