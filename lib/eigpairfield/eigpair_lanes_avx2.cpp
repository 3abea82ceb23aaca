// Four lanes; built with -mavx2 and called only where the processor has it.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace voxbox::detail {
namespace {
struct avx2_lanes {
  typedef double vec __attribute__((vector_size(32)));
  typedef std::uint64_t bits __attribute__((vector_size(32)));
  static constexpr int width = 4;
  static vec sqrt(vec v) { return _mm256_sqrt_pd(v); }
};
}  // namespace
}  // namespace voxbox::detail

#include "eigpairfield/eigpair_lanes.h"

namespace voxbox::detail {

void solve_units_avx2(const eigpair_work &work, std::uint64_t first, std::uint64_t last) {
  solve_lanes<avx2_lanes, 2>(work, first, last);
}

}  // namespace voxbox::detail

#endif
