#include "voxbox/windowsum.h"

#include <vector>

#include "core/cpu.h"
#include "smooth/box_filtering.h"
#include "smooth/box_filtering_fused.h"

namespace voxbox {

void windowsum(const double *image, std::size_t m, std::size_t n, std::size_t rv, std::size_t rh,
               double *out) {
  if (m == 0 || n == 0) return;
#if defined(__x86_64__)
  if (cpu::has_avx2()) return box_filtering_fused(m, n, out, image, rv, rh, box_fused_columns_avx2);
  if (cpu::has_sse2()) return box_filtering_fused(m, n, out, image, rv, rh, box_fused_columns_sse2);
#endif
  // The plain passes give the same bits on a full work array.
  std::vector<double> work(m * n);
  box_filtering(m, n, out, image, work.data(), rv, rh);
}

}  // namespace voxbox
