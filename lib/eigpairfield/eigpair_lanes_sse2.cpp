// Two lanes of baseline x86-64 SIMD.
#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstdint>

namespace voxbox::detail {
namespace {
struct sse2_lanes {
  typedef double vec __attribute__((vector_size(16)));
  typedef std::uint64_t bits __attribute__((vector_size(16)));
  // Two doubles fill the 16 bytes; solve_lanes indexes this many elements of vec and bits.
  static constexpr int width = 2;
  static vec sqrt(vec v) { return _mm_sqrt_pd(v); }
};
}  // namespace
}  // namespace voxbox::detail

#include "eigpairfield/eigpair_lanes.h"

namespace voxbox::detail {

// A lane counts its step before comparing with the cap, so a cap of 0 would not stop it.
void solve_units_sse2(const eigpair_work &work, std::uint64_t first, std::uint64_t last) {
  solve_lanes<sse2_lanes, 4>(work, first, last);
}

}  // namespace voxbox::detail

#endif
