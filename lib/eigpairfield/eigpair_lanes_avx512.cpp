// Eight lanes; built with -mavx512f and called only where the processor has it.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace voxbox::detail {
namespace {
struct avx512_lanes {
  typedef double vec __attribute__((vector_size(64)));
  typedef std::uint64_t bits __attribute__((vector_size(64)));
  static constexpr int width = 8;
  // The masked form with every lane set: the plain one trips a false
  // "maybe uninitialized" warning in GCC 12.
  static vec sqrt(vec v) { return _mm512_mask_sqrt_pd(v, 0xff, v); }
};
}  // namespace
}  // namespace voxbox::detail

#include "eigpairfield/eigpair_lanes.h"

namespace voxbox::detail {

void solve_units_avx512(const eigpair_work &work, std::uint64_t first, std::uint64_t last) {
  solve_lanes<avx512_lanes, 2>(work, first, last);
}

}  // namespace voxbox::detail

#endif
