// similar_row built with -mavx2 (one register per quantity), called only
// where the processor has it; the ratios and comparisons are the same, so are
// the answers. Fused multiply-add is not enabled (and contraction is off).
#include "voldenoise_local/similarity_row.h"

namespace voxbox::detail {

void similar_row_avx2(const double *value, const double *mean, const double *variance,
                      int32_t len, const centre_statistics &c, bool *similar) {
  similar_row_of(value, mean, variance, len, c, similar);
}

}  // namespace voxbox::detail
