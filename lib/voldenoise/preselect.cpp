#include "voldenoise/preselect.h"

#include "core/cpu.h"
#include "denoise_common/selection.h"

namespace voxbox::detail {

namespace {

// One candidate. Every test is evaluated, so the compaction below has no
// branch to mispredict; a quotient by 0 or NaN simply fails its bounds.
inline bool passes(double mn, double vn, const preselection &p) {
  const double rm = p.mean_centre / mn, rv = p.variance_centre / vn;
  return (mn > statistics_floor) & (vn > statistics_floor) & (mean_ratio_low < rm) &
         (rm < mean_ratio_high) & (variance_ratio_low < rv) & (rv < variance_ratio_high);
}

}  // namespace

int32_t preselect_row_plain(const double *mean, const double *variance, int32_t len,
                            const preselection &p, int32_t *accepted) {
  int32_t n = 0;
  for (int32_t q = 0; q < len; ++q) {
    accepted[n] = q;
    n += passes(mean[q], variance[q], p);
  }
  return n;
}

preselect_fn pick_preselect_row() {
#if defined(__x86_64__)
  if (cpu::has_avx2()) return preselect_row_avx2;
#endif
  return preselect_row_plain;
}

}  // namespace voxbox::detail
